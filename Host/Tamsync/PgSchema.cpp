// The item store's tables, policies and functions on the server.
//
//   clustrel.store_info(key, value)   "Format" = "1", "StoreId" = a random uuid
//   clustrel.item                     the items; ids from an identity, never handed out twice;
//                                     changed_xid is the transaction of the last change
//   clustrel.gone                     one row per item that went ('deleted', or 'unshared'
//                                     while its owner keeps it unshared), with the
//                                     transaction that made it, so readers find what
//                                     left their sight since they last looked
#include "Host/Tamsync/PgSchema.h"

#include "Host/Tamsync/PgConnection.h"

namespace Tamsync {

namespace {

// Run as the role that sets the server up.
constexpr char const* ROLES_AND_SCHEMA = R"SQL(
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'clustrel_owner') THEN
    CREATE ROLE clustrel_owner NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'clustrel_users') THEN
    CREATE ROLE clustrel_users NOLOGIN;
  END IF;
  IF NOT pg_catalog.pg_has_role(CURRENT_USER, 'clustrel_owner', 'MEMBER') THEN
    GRANT clustrel_owner TO CURRENT_USER;
  END IF;
END $$;
CREATE SCHEMA IF NOT EXISTS clustrel AUTHORIZATION clustrel_owner;
)SQL";

// Run as clustrel_owner, which so owns everything made here.
constexpr char const* OBJECTS = R"SQL(
CREATE TABLE IF NOT EXISTS clustrel.store_info(key text PRIMARY KEY, value text NOT NULL);
INSERT INTO clustrel.store_info VALUES ('Format', '1') ON CONFLICT DO NOTHING;
INSERT INTO clustrel.store_info VALUES ('StoreId', pg_catalog.gen_random_uuid()::text) ON CONFLICT DO NOTHING;

CREATE TABLE IF NOT EXISTS clustrel.item(
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  module text NOT NULL, module_version text NOT NULL, owner text NOT NULL, name text NOT NULL,
  category text NOT NULL, id_triple text NOT NULL, is_shared boolean NOT NULL,
  parent_class_id bigint NOT NULL, parent_id bigint NOT NULL, item_guid text NOT NULL,
  create_time text NOT NULL, update_time text NOT NULL, file_data text, revision bigint NOT NULL,
  changed_xid xid8 NOT NULL DEFAULT pg_catalog.pg_current_xact_id());
ALTER TABLE clustrel.item ALTER COLUMN file_data SET COMPRESSION lz4;
CREATE INDEX IF NOT EXISTS item_by_owner ON clustrel.item(owner);
CREATE INDEX IF NOT EXISTS item_by_guid ON clustrel.item(item_guid);
CREATE INDEX IF NOT EXISTS item_by_change ON clustrel.item(changed_xid);

CREATE TABLE IF NOT EXISTS clustrel.gone(
  id bigint PRIMARY KEY, module text NOT NULL, owner text NOT NULL, name text NOT NULL,
  category text NOT NULL, id_triple text NOT NULL, item_guid text NOT NULL, reason text NOT NULL,
  was_shared boolean NOT NULL, time text NOT NULL,
  changed_xid xid8 NOT NULL DEFAULT pg_catalog.pg_current_xact_id());
CREATE INDEX IF NOT EXISTS gone_by_change ON clustrel.gone(changed_xid);

ALTER TABLE clustrel.store_info ENABLE ROW LEVEL SECURITY;
ALTER TABLE clustrel.store_info FORCE ROW LEVEL SECURITY;
ALTER TABLE clustrel.item ENABLE ROW LEVEL SECURITY;
ALTER TABLE clustrel.item FORCE ROW LEVEL SECURITY;
ALTER TABLE clustrel.gone ENABLE ROW LEVEL SECURITY;
ALTER TABLE clustrel.gone FORCE ROW LEVEL SECURITY;

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_policies WHERE schemaname = 'clustrel') THEN
    CREATE POLICY store_info_read ON clustrel.store_info FOR SELECT USING (true);
    CREATE POLICY store_info_write ON clustrel.store_info FOR INSERT WITH CHECK (true);
    CREATE POLICY item_read ON clustrel.item FOR SELECT USING (owner = session_user OR is_shared);
    CREATE POLICY item_insert ON clustrel.item FOR INSERT WITH CHECK (owner = session_user);
    CREATE POLICY item_update ON clustrel.item FOR UPDATE USING (owner = session_user)
      WITH CHECK (owner = session_user);
    CREATE POLICY item_delete ON clustrel.item FOR DELETE USING (owner = session_user);
    CREATE POLICY gone_read ON clustrel.gone FOR SELECT USING (owner = session_user OR was_shared);
    CREATE POLICY gone_insert ON clustrel.gone FOR INSERT WITH CHECK (owner = session_user);
    CREATE POLICY gone_update ON clustrel.gone FOR UPDATE USING (owner = session_user)
      WITH CHECK (owner = session_user);
    CREATE POLICY gone_delete ON clustrel.gone FOR DELETE USING (owner = session_user);
  END IF;
END $$;

CREATE OR REPLACE FUNCTION clustrel.now_text() RETURNS text
LANGUAGE sql VOLATILE SET search_path = pg_catalog, pg_temp AS $$
  SELECT to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"')
$$;

-- A new item needs a parent of the user's; a moved one only must not go under
-- another user's item (a parent that went away is a stale link the owner mends).
CREATE OR REPLACE FUNCTION clustrel.check_parent(p_parent_id bigint, p_moving boolean) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF p_parent_id <> 0 AND (
       (p_moving AND EXISTS (SELECT 1 FROM clustrel.item i WHERE i.id = p_parent_id AND i.owner <> session_user))
       OR (NOT p_moving AND NOT EXISTS
         (SELECT 1 FROM clustrel.item i WHERE i.id = p_parent_id AND i.owner = session_user))) THEN
    RAISE EXCEPTION 'an item can only be placed at the top level or under the user''s own items'
      USING ERRCODE = 'CX004';
  END IF;
END $$;

CREATE OR REPLACE FUNCTION clustrel.store_id() RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT value FROM clustrel.store_info WHERE key = 'StoreId'
$$;

CREATE OR REPLACE FUNCTION clustrel.insert_item(p_module text, p_module_version text, p_name text,
  p_category text, p_id_triple text, p_is_shared boolean, p_parent_class_id bigint, p_parent_id bigint,
  p_item_guid text, p_file_data text)
RETURNS TABLE(id bigint, owner text, create_time text, update_time text, revision bigint)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
#variable_conflict use_column
DECLARE
  v_now text := clustrel.now_text();
BEGIN
  PERFORM clustrel.check_parent(p_parent_id, false);
  INSERT INTO clustrel.item(module, module_version, owner, name, category, id_triple, is_shared,
    parent_class_id, parent_id, item_guid, create_time, update_time, file_data, revision)
  VALUES (p_module, p_module_version, session_user, p_name, p_category, p_id_triple, p_is_shared,
    p_parent_class_id, p_parent_id, p_item_guid, v_now, v_now, p_file_data, 1)
  RETURNING item.id, item.owner, item.create_time, item.update_time, item.revision
  INTO id, owner, create_time, update_time, revision;
  IF p_is_shared THEN
    PERFORM pg_notify('clustrel_shared_items', '');
  END IF;
  RETURN NEXT;
END $$;

-- The user's newest item with that guid: how a caller whose connection dropped
-- during an insert learns whether the insert was committed.
CREATE OR REPLACE FUNCTION clustrel.find_item(p_module text, p_item_guid text)
RETURNS TABLE(id bigint, owner text, create_time text, update_time text, revision bigint)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT i.id, i.owner, i.create_time, i.update_time, i.revision FROM clustrel.item i
  WHERE i.module = p_module AND i.item_guid = p_item_guid AND i.owner = session_user
  ORDER BY i.id DESC LIMIT 1
$$;

-- The user's item p_id as it is. Another user's private item is answered
-- exactly like one that does not exist; another user's shared one is refused
-- as not the user's.
CREATE OR REPLACE FUNCTION clustrel.item_to_change(p_id bigint, p_module text, p_verb text) RETURNS clustrel.item
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  v_item clustrel.item;
BEGIN
  SELECT * INTO v_item FROM clustrel.item i
  WHERE i.id = p_id AND i.module = p_module AND (i.owner = session_user OR i.is_shared);
  IF NOT FOUND THEN
    RAISE EXCEPTION 'there is no item %', p_id USING ERRCODE = 'CX001';
  END IF;
  IF v_item.owner <> session_user THEN
    RAISE EXCEPTION 'only the owner may % item %', p_verb, p_id USING ERRCODE = 'CX002';
  END IF;
  RETURN v_item;
END $$;

CREATE OR REPLACE FUNCTION clustrel.update_item(p_id bigint, p_module text, p_base_revision bigint,
  p_name text, p_category text, p_id_triple text, p_is_shared boolean, p_parent_class_id bigint,
  p_parent_id bigint, p_with_file boolean, p_file_data text)
RETURNS SETOF clustrel.item
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  v_old clustrel.item;
  v_new clustrel.item;
BEGIN
  v_old := clustrel.item_to_change(p_id, p_module, 'change');
  IF v_old.parent_id <> p_parent_id THEN
    PERFORM clustrel.check_parent(p_parent_id, true);
  END IF;
  UPDATE clustrel.item i SET name = p_name, category = p_category, id_triple = p_id_triple,
    is_shared = p_is_shared, parent_class_id = p_parent_class_id, parent_id = p_parent_id,
    file_data = CASE WHEN p_with_file THEN p_file_data ELSE i.file_data END,
    update_time = clustrel.now_text(), revision = i.revision + 1,
    changed_xid = pg_current_xact_id()
  WHERE i.id = p_id AND (p_base_revision = 0 OR i.revision = p_base_revision)
  RETURNING * INTO v_new;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'item % was changed by another session since it was read', p_id USING ERRCODE = 'CX003';
  END IF;
  IF v_old.is_shared AND NOT p_is_shared THEN
    -- Kept as others last saw it, so their next look removes it.
    INSERT INTO clustrel.gone(id, module, owner, name, category, id_triple, item_guid, reason, was_shared, time)
    VALUES (v_old.id, v_old.module, v_old.owner, v_old.name, v_old.category, v_old.id_triple,
      v_old.item_guid, 'unshared', true, clustrel.now_text())
    ON CONFLICT (id) DO UPDATE SET reason = 'unshared', was_shared = true, time = EXCLUDED.time,
      changed_xid = pg_current_xact_id();
  ELSIF p_is_shared THEN
    DELETE FROM clustrel.gone g WHERE g.id = p_id AND g.reason = 'unshared';
  END IF;
  IF v_old.is_shared OR p_is_shared THEN
    PERFORM pg_notify('clustrel_shared_items', '');
  END IF;
  RETURN NEXT v_new;
END $$;

CREATE OR REPLACE FUNCTION clustrel.delete_item(p_id bigint, p_module text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  v_old clustrel.item;
BEGIN
  v_old := clustrel.item_to_change(p_id, p_module, 'delete');
  INSERT INTO clustrel.gone(id, module, owner, name, category, id_triple, item_guid, reason, was_shared, time)
  VALUES (v_old.id, v_old.module, v_old.owner, v_old.name, v_old.category, v_old.id_triple,
    v_old.item_guid, 'deleted', v_old.is_shared, clustrel.now_text())
  ON CONFLICT (id) DO UPDATE SET reason = 'deleted', was_shared = gone.was_shared OR EXCLUDED.was_shared,
    time = EXCLUDED.time, changed_xid = pg_current_xact_id();
  DELETE FROM clustrel.item i WHERE i.id = p_id;
  IF v_old.is_shared THEN
    PERFORM pg_notify('clustrel_shared_items', '');
  END IF;
END $$;

-- The first transaction id that a reader cannot be sure to have seen once it
-- read in this snapshot: every change it missed has a changed_xid at or above.
CREATE OR REPLACE FUNCTION clustrel.read_cursor() RETURNS xid8
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT pg_snapshot_xmin(pg_current_snapshot())
$$;

-- What the user may see that changed at or after p_since (everything when NULL),
-- and the ids that left the user's sight then (gone is true).
CREATE OR REPLACE FUNCTION clustrel.changes(p_since xid8)
RETURNS TABLE(id bigint, revision bigint, gone boolean)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT i.id, i.revision, false FROM clustrel.item i
  WHERE (i.owner = session_user OR i.is_shared) AND (p_since IS NULL OR i.changed_xid >= p_since)
  UNION ALL
  SELECT g.id, 0, true FROM clustrel.gone g
  WHERE p_since IS NOT NULL AND g.changed_xid >= p_since AND (g.owner = session_user OR g.was_shared)
    AND NOT EXISTS (SELECT 1 FROM clustrel.item i WHERE i.id = g.id AND (i.owner = session_user OR i.is_shared))
$$;

CREATE OR REPLACE FUNCTION clustrel.items(p_ids bigint[])
RETURNS TABLE(id bigint, module text, module_version text, owner text, name text, category text,
  id_triple text, is_shared boolean, parent_class_id bigint, parent_id bigint, item_guid text,
  create_time text, update_time text, file_data text, revision bigint)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT i.id, i.module, i.module_version, i.owner, i.name, i.category, i.id_triple, i.is_shared,
    i.parent_class_id, i.parent_id, i.item_guid, i.create_time, i.update_time, i.file_data, i.revision
  FROM clustrel.item i
  WHERE i.id = ANY(p_ids) AND (i.owner = session_user OR i.is_shared)
  ORDER BY i.id
$$;

CREATE OR REPLACE FUNCTION clustrel.gone_items(p_module text)
RETURNS TABLE(id bigint, owner text, name text, category text, id_triple text, item_guid text, reason text)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT g.id, g.owner, g.name, g.category, g.id_triple, g.item_guid, g.reason FROM clustrel.gone g
  WHERE g.module = p_module AND ((g.reason = 'deleted' AND (g.owner = session_user OR g.was_shared))
    OR (g.reason = 'unshared' AND g.owner <> session_user))
  ORDER BY g.id
$$;

-- 'ok' when no item is both stored and recorded as deleted and every revision counts from 1.
CREATE OR REPLACE FUNCTION clustrel.integrity_check() RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT CASE
    WHEN EXISTS (SELECT 1 FROM clustrel.item i JOIN clustrel.gone g ON g.id = i.id WHERE g.reason = 'deleted'
                 AND (i.owner = session_user OR i.is_shared)) THEN 'an item is stored and deleted'
    WHEN EXISTS (SELECT 1 FROM clustrel.item i WHERE i.revision < 1 AND (i.owner = session_user OR i.is_shared))
      THEN 'an item has no revision'
    ELSE 'ok' END
$$;

REVOKE ALL ON ALL TABLES IN SCHEMA clustrel FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA clustrel FROM PUBLIC;
GRANT USAGE ON SCHEMA clustrel TO clustrel_users;
GRANT EXECUTE ON FUNCTION clustrel.store_id(), clustrel.insert_item(text, text, text, text, text, boolean,
  bigint, bigint, text, text), clustrel.find_item(text, text), clustrel.update_item(bigint, text, bigint,
  text, text, text, boolean, bigint, bigint, boolean, text), clustrel.delete_item(bigint, text),
  clustrel.read_cursor(), clustrel.changes(xid8), clustrel.items(bigint[]), clustrel.gone_items(text),
  clustrel.integrity_check() TO clustrel_users;
)SQL";

// Quoting done by the server's format(), on the values bound as parameters.
constexpr char const* ADD_USER_FUNCTION = R"SQL(
CREATE FUNCTION pg_temp.clustrel_add_user(p_name text, p_verifier text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  EXECUTE pg_catalog.format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE clustrel_users', p_name, p_verifier);
END $$;
)SQL";

// Puts the server's or the connection's message behind what was being done. Unlike
// PgItemStore::Failed it makes one kind of status of every cause, a lost connection included, and
// created is false because nothing is known to have been made.
PgSetupResult Failed(Utf8String what, PgAnswer const& answer) {
  return {HostStatus::Database(KYNDB_STATUS_Error, std::move(what) + ": " + answer.error), false};
}

// For requests turned down by a check in this file, before anything on the server was changed. No
// server message is added, so why has to explain itself.
PgSetupResult Refused(Utf8String why) { return {HostStatus::Error(HostError::Refused, std::move(why)), false}; }

// Runs each step in order, in the transaction that is open.
PgSetupResult RunSteps(PgConnection& connection, std::initializer_list<char const*> steps) {
  // A step may hold many statements, as OBJECTS does. Exec sends the text as one simple query; the
  // server runs its statements in turn and stops at the first that fails, and PgConnection::Finish
  // keeps the last result, which is then the error. A step is one call, so the connection's
  // timeout covers all of OBJECTS together.
  for (char const* step : steps) {
    PgAnswer answer = connection.Exec(step);
    // Unless the connection was lost, the transaction is still open here but failed: PostgreSQL
    // refuses further statements in it until it is ended, so going on with the other steps would
    // be pointless. Ending it is left to the caller, which is why a ROLLBACK follows each failed
    // use.
    if (!answer.Ok()) return Failed("cannot set up the item store", answer);
  }
  // Callers test status.IsOk() on this value, so a default PgSetupResult has to mean success.
  return {};
}

bool SchemaExists(PgConnection& connection, bool& exists, PgSetupResult& failure) {
  // pg_namespace lists the schemas of the one database the URL leads to, so a store in another
  // database of the same server does not count. The comparison is exact, upper and lower case
  // included.
  static PgStatement const statement{"clustrel_schema_exists",
                                     "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = $1)"};
  // PG_SCHEMA has to be the name that ROLES_AND_SCHEMA and OBJECTS spell out in their text;
  // nothing ties them together when compiling, so a new name must be changed in all of them.
  PgAnswer answer = connection.Run(statement, {std::string(PG_SCHEMA)});
  // Returning false means the question could not be answered, with the reason in failure. A schema
  // that is not there is a good answer: true is returned and exists is false.
  if (!answer.Ok() || answer.Rows() != 1) {
    failure = Failed("cannot read the server's schemas", answer);
    return false;
  }
  exists = answer.Bool(0, 0);
  return true;
}

}  // namespace

// Can be run again on a store in use. Tables, indexes and roles are made only where missing, and
// the StoreId row keeps its first value through ON CONFLICT DO NOTHING, so users' caches named by
// it stay good. Functions are replaced each time. A changed function body therefore reaches an
// existing store with the next run, while a changed column does not, nor does a changed policy,
// since policies are made only when the schema has none.
PgSetupResult InitPgStore(Utf8String const& url) {
  // One minute for each call, not for the whole setup; waiting for another session's lock counts
  // too. A call that runs out of time closes the connection, and the server then undoes a
  // transaction whose COMMIT was not yet sent.
  PgConnection connection(url, 60000);
  if (HostStatus connected = connection.Connect(); !connected.IsOk()) return {std::move(connected), false};
  PgSetupResult failure;
  bool existed = false;
  // Asked before the steps run, because after them the schema exists in either case and a new
  // store could not be told from an old one.
  if (!SchemaExists(connection, existed, failure)) return failure;
  // The order matters. The roles come first, with the membership that lets this session become
  // clustrel_owner. OBJECTS then runs as that role, so it owns the tables and the SECURITY DEFINER
  // functions run with its rights, while session_user inside them is still the caller, which the
  // policies test. FORCE ROW LEVEL SECURITY is needed because an owner would otherwise pass its
  // own tables' policies by. Users get EXECUTE on the listed functions and no right on the tables,
  // so a new function for clients also needs a place in the GRANT.
  PgSetupResult result = RunSteps(connection, {"BEGIN", ROLES_AND_SCHEMA, "SET LOCAL ROLE clustrel_owner", OBJECTS,
                                               "RESET ROLE", "COMMIT"});
  if (!result.status.IsOk()) {
    // Its answer is not looked at: the result to report is the step's. If the connection is
    // already gone, Exec returns at once without sending anything.
    connection.Exec("ROLLBACK");
    return result;
  }
  // False after a run over an existing store, which is still a success: the status tells whether
  // it worked, created whether the store is new.
  result.created = !existed;
  return result;
}

// Makes a login role that is a member of clustrel_users, which is where its right to call the
// store's functions comes from. The URL has to sign in a role that may create roles and add them
// to that group. The checks come first, each with a plain refusal, and only the last part runs in
// a transaction.
PgSetupResult AddPgStoreUser(Utf8String const& url, Utf8String const& name, Utf8String const& password) {
  // PostgreSQL cuts role names to 63 bytes in its usual build, so a longer one would be created
  // under another name than the one asked for, and it keeps the prefix pg_ for roles of its own.
  // This is tested before connecting, so a bad name costs no call.
  if (name.empty() || name.size() > 63 || name.starts_with("pg_"))
    return Refused("a user name has 1 to 63 characters and does not begin with pg_");
  if (password.empty()) return Refused("the password is empty");
  PgConnection connection(url, 60000);
  if (HostStatus connected = connection.Connect(); !connected.IsOk()) return {std::move(connected), false};
  // Run twice below with different names; the connection prepares it the first time only.
  static PgStatement const exists{"clustrel_role_exists",
                                  "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = $1)"};
  // The new role is created IN ROLE clustrel_users, which fails when that group is missing. Asking
  // first turns the server's error into advice on what to run. PG_USERS_ROLE must match the name
  // written in the SQL texts.
  PgAnswer group = connection.Run(exists, {std::string(PG_USERS_ROLE)});
  if (!group.Ok() || group.Rows() != 1) return Failed("cannot read the server's roles", group);
  if (!group.Bool(0, 0)) return Refused("the server has no item store yet: run store init first");
  PgAnswer known = connection.Run(exists, {name});
  if (!known.Ok() || known.Rows() != 1) return Failed("cannot read the server's roles", known);
  // Roles belong to the whole server and not to one database, so a name is also taken when its
  // role has nothing to do with the item store. An existing role is left untouched: neither its
  // password nor its memberships change.
  if (known.Bool(0, 0)) return Refused("a role named " + name + " exists already");
  // The server only ever sees the SCRAM verifier, not the password.
  char* verifier = PQencryptPasswordConn(connection.Raw(), password.c_str(), name.c_str(), "scram-sha-256");
  // Nothing was sent to the server for this, so there is no answer to quote and an empty one is
  // passed; the message ends after the colon.
  if (!verifier) return Failed("cannot make the password's verifier", {});
  // Copied so that libpq's buffer can be freed at once and none of the returns below has to think
  // of it.
  std::string verifierText = verifier;
  PQfreemem(verifier);
  // Preparing this looks the function up, so it can only run after ADD_USER_FUNCTION has been
  // carried out on the same connection. The schema has to be written out because PostgreSQL never
  // searches pg_temp for functions named without it.
  static PgStatement const add{"clustrel_add_user", "SELECT pg_temp.clustrel_add_user($1, $2)"};
  // CREATE ROLE takes no bound parameters, so a function builds the command from its arguments.
  // Being in pg_temp, it is seen by this session only and goes with it, leaving nothing behind in
  // the database.
  PgSetupResult steps = RunSteps(connection, {"BEGIN", ADD_USER_FUNCTION});
  if (!steps.status.IsOk()) {
    connection.Exec("ROLLBACK");
    return steps;
  }
  // format() quotes where needed: the name lab-2 gives CREATE ROLE "lab-2" LOGIN PASSWORD
  // 'SCRAM-SHA-256$...' IN ROLE clustrel_users, and lab2 stays without quotes. The server
  // recognises the verifier's form and stores it as it is instead of hashing it again.
  PgAnswer added = connection.Run(add, {name, verifierText});
  // Also reached when another session made a role of that name after the check above; the server's
  // own message then says so. The ROLLBACK takes the temporary function away too.
  if (!added.Ok()) {
    connection.Exec("ROLLBACK");
    return Failed("cannot add the user", added);
  }
  PgAnswer committed = connection.Exec("COMMIT");
  // No ROLLBACK here, as COMMIT ends the transaction either way. If the connection was lost while
  // waiting, the role may exist all the same; running the command again shows it, because the name
  // is then refused as taken.
  if (!committed.Ok()) return Failed("cannot add the user", committed);
  // Here created stands for the role, which is always new at this point since an existing name was
  // refused.
  return {HostStatus::Ok(), true};
}

}  // namespace Tamsync
