// What every browser test needs: a reference project in a temporary folder, a
// real `clustrel-host serve` on a free port, Chromium driven by playwright-core,
// a second `run` process to read what the project file holds, and screenshots
// kept in the build folder.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

const hostBin = process.env.CLX_HOST_BIN;
const webRoot = process.env.CLX_WEB_ROOT;
const chromiumPath = process.env.CLX_CHROMIUM || '/usr/bin/chromium';
const artifacts = process.env.CLX_WEB_ARTIFACTS || join(tmpdir(), 'clustrel-web-artifacts');

export function missingSetup() {
  if (!hostBin) return 'CLX_HOST_BIN is not set (ctest sets it to the built clustrel-host)';
  if (!webRoot) return 'CLX_WEB_ROOT is not set (ctest sets it to the built page)';
  return null;
}

// One command of the host in a fresh temporary folder, writing `file` there;
// its folder, the file's path and the JSON line it printed.
function hostCommand(args, file) {
  const dir = mkdtempSync(join(tmpdir(), 'clustrel-web-'));
  const path = join(dir, file);
  const made = spawnSync(hostBin, args(path), { encoding: 'utf8' });
  if (made.status !== 0) {
    rmSync(dir, { recursive: true, force: true });
    throw new Error(`${args(path)[0]} failed: ${made.stderr}`);
  }
  return { dir, path, line: JSON.parse(made.stdout.trim().split('\n').pop()), remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// A fresh reference project: its path, its folder and the sample's description.
export function makeProject() {
  const { line, ...project } = hostCommand((path) => ['sample', path], 'p.kyn');
  return { ...project, sample: line };
}

// A fresh project made by `clustrel-host import` of an IFC file, like
// makeProject's; `imported` is what the import printed.
export function importProject(modelPath) {
  const { line, ...project } = hostCommand((path) => ['import', modelPath, path], 'p.kyn');
  return { ...project, model: modelPath, imported: line };
}

// A model of the shared sample data (never copied into the repository): its
// path, or null when this machine has no shared data.
export function sharedModel(name) {
  const here = dirname(fileURLToPath(import.meta.url));
  for (const dir of [process.env.CLX_SHARED_DATA, join(here, '../../../shared/data'), '/work/shared/data']) {
    if (dir && existsSync(join(dir, name))) return join(dir, name);
  }
  return null;
}

// Why `clustrel-host sample-ifc` cannot be used here, or null when it can.
export function missingSampleIfc() {
  const help = spawnSync(hostBin, ['sample-ifc', '--help'], { encoding: 'utf8' });
  return help.status === 0 ? null : 'clustrel-host has no sample-ifc command';
}

// An IFC model written by `clustrel-host sample-ifc` with `options` and
// imported into a fresh project; `written` is what sample-ifc printed.
export function sampleIfcProject(options = []) {
  const model = hostCommand((path) => ['sample-ifc', path, ...options], 'model.ifc');
  try {
    return { ...importProject(model.path), written: model.line, removeModel: model.remove };
  } catch (error) {
    model.remove();
    throw error;
  }
}

// `clustrel-host serve` on a free port; resolves once it printed its ready line.
export async function startServer(project, { user = 'alice', store = join(project.dir, 'store'), extra = [] } = {}) {
  const child = spawn(
    hostBin,
    ['serve', project.path, '--port', '0', '--web-root', webRoot, '--user', user, '--sharing-store', store, ...extra],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const ready = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error(`serve did not start: ${stderr}`)), 20000);
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve(JSON.parse(line));
    });
    child.once('exit', (code) => reject(new Error(`serve exited with ${code}: ${stderr}`)));
  });
  const origin = `http://127.0.0.1:${ready.port}`;
  return {
    ...ready,
    origin,
    stderr: () => stderr,
    // Requests through the API, as another page or program would send them:
    // one request object, or an array answered in order.
    async post(body) {
      const response = await fetch(`${origin}/api/messages`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${ready.token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
      });
      return response.json();
    },
    send(type, request) {
      return this.post(request === undefined ? { type } : { type, request });
    },
    sendAll(requests) {
      return this.post(requests);
    },
    async stop() {
      if (child.exitCode !== null) return;
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
      await exited;
      clearTimeout(timer);
    },
  };
}

// Requests answered by a separate `run` process on the same project file: what
// the file holds, not what the server's memory says.
export function runLookup(project, requests) {
  const input = requests.map((request) => JSON.stringify(request)).join('\n') + '\n';
  const result = spawnSync(hostBin, ['run', project.path, '--user', 'alice', '--sharing-store', join(project.dir, 'store')], {
    input,
    encoding: 'utf8',
  });
  if (result.status !== 0) throw new Error(`run failed: ${result.stderr}`);
  return result.stdout
    .trim()
    .split('\n')
    .map((line) => JSON.parse(line))
    .filter((line) => line.notification === undefined);
}

// The labels of the groups and folders directly in a folder, as the file holds them.
export function groupsOnDisk(project, folderId) {
  const [answer] = runLookup(project, [{ type: 'Clx.Query.GetCustomGroups', request: { ObjectId: folderId } }]);
  return answer.body.data.map((entry) => entry.Name);
}

export async function openBrowser() {
  return chromium.launch({ executablePath: chromiumPath, headless: true, args: ['--no-sandbox'] });
}

// A page on the server, its tree drawn.
export async function openPage(browser, server) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(server.url);
  await page.getByRole('tree', { name: 'Groups' }).waitFor();
  await page.locator('#connection.live').waitFor();
  page.problems = problems;
  return page;
}

export async function screenshot(page, name) {
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: join(artifacts, `${name}.png`), fullPage: true });
}

// A tree item by its name, exactly.
export function treeItem(page, name) {
  return page.getByRole('treeitem', { name, exact: true });
}

// Retries an assertion until it holds (the page answers asynchronously); the
// last failure is thrown after `ms`.
export async function eventually(check, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      return await check();
    } catch (error) {
      if (Date.now() > end) throw error;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

// The names of the tree items at one level, in the order shown.
export function shownAtLevel(page, level) {
  return page
    .locator(`[role="treeitem"][aria-level="${level}"]`)
    .evaluateAll((items) => items.map((item) => item.getAttribute('aria-label')));
}

// The names of the items directly below a tree item, in the order shown.
export function shownBelow(page, name) {
  return treeItem(page, name)
    .locator(':scope > [role="group"] > [role="treeitem"]')
    .evaluateAll((items) => items.map((item) => item.getAttribute('aria-label')));
}

// The usual fixture of a test file: a fresh project, its server, a browser and
// `pages` pages on it, made before the first test and gone after the last.
// `prepare(project)` runs before the server starts, `setup(fixture)` once it
// is up, before any page opens.
// `project()` makes the project (the reference project when not given).
export function useServer({ project = makeProject, serverOptions = {}, prepare = null, setup = null, pages = 1 } = {}) {
  const fixture = { pages: [] };
  before(async () => {
    fixture.project = project();
    if (prepare) prepare(fixture.project);
    fixture.server = await startServer(fixture.project, serverOptions);
    if (setup) await setup(fixture);
    fixture.browser = await openBrowser();
    for (let i = 0; i < pages; i++) fixture.pages.push(await openPage(fixture.browser, fixture.server));
    fixture.page = fixture.pages[0];
  });
  after(async () => {
    if (fixture.browser) await fixture.browser.close();
    if (fixture.server) await fixture.server.stop();
    if (fixture.project) fixture.project.remove();
    if (fixture.project && fixture.project.removeModel) fixture.project.removeModel();
  });
  return fixture;
}

// What loading the model pane's model gave, once it is drawn or known absent:
// { drawn, unknown, hasModel }. In the page, `document.getElementById('model').view`
// is the pane's ModelView.
export async function modelReady(page) {
  return page.evaluate(() => document.getElementById('model').ready);
}

// The element id of a tree item's node.
export async function instanceIdOf(item) {
  const path = await item.getAttribute('data-path');
  return JSON.parse(path.slice(path.indexOf('|') + 1)).instanceId;
}
