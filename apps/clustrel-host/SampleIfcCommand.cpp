// Writing a generated IFC model from the command line.
#include "apps/clustrel-host/SampleIfcCommand.h"

#include <CLI/CLI.hpp>

#include <ostream>

#include "Host/SampleIfc/SampleIfcWriter.h"
#include "apps/clustrel-host/JsonLine.h"

namespace {

// Declares the subcommand, has the writer produce the model and turns the counts it fills into one
// JSON line. The parser writes into the caller's command object, which must therefore outlive the
// parse. The grid size travels separately in bays until RunSampleIfc moves it into the options, so
// Describe reports the size that was used: --bays 6 2 gives "bays":[6,2].
Json::Value Describe(SampleIfcCommand const& command, SampleIfcCounts const& counts) {
  Json::Value line;
  line["model"] = command.path;
  line["schema"] = "IFC4";
  line["seed"] = Json::UInt64(command.options.seed);
  line["bays"].append(command.options.baysX);
  line["bays"].append(command.options.baysY);
  line["storeys"] = Json::UInt64(counts.storeys);
  Json::Value& classes = line["elements"] = Json::Value(Json::objectValue);
  for (auto const& [name, count] : counts.elements) classes[name] = Json::UInt64(count);
  line["total"] = Json::UInt64(counts.totalElements);
  line["assemblies"] = Json::UInt64(counts.assemblies);
  line["instances"] = Json::UInt64(counts.instances);
  return line;
}

}  // namespace

CLI::App* AddSampleIfcCommand(CLI::App& app, SampleIfcCommand& command) {
  CLI::App* sub = app.add_subcommand("sample-ifc", "Write a generated IFC4 building and describe it as one JSON line");
  sub->add_option("OUT", command.path, "IFC file to write")->required();
  sub->add_option("--storeys", command.options.storeys, "Storeys of the building (default 3)");
  // The option takes a pair, which is what lets RunSampleIfc index bays[0] and bays[1] once the
  // vector is not empty.
  sub->add_option("--bays", command.bays, "Bays of the grid along X and along Y (default 4 3)")->expected(2);
  // Checked as a number first: a negative text would otherwise wrap round into the unsigned seed.
  sub->add_option("--seed", command.options.seed, "Seed of the GlobalIds and the property values (default 1)")
      ->check(CLI::NonNegativeNumber);
  sub->add_flag("--force", command.force, "Replace an existing file");
  return sub;
}

// Takes the command by value, as it changes the options; without --bays they keep their own
// defaults. On failure nothing is written to out, so a script sees either the description or exit
// code 2.
int RunSampleIfc(SampleIfcCommand command, std::ostream& out, std::ostream& err) {
  if (!command.bays.empty()) {
    command.options.baysX = command.bays[0];
    command.options.baysY = command.bays[1];
  }
  SampleIfcCounts counts;
  HostStatus const written = SampleIfcWriter::WriteFile(command.options, command.path, command.force, counts);
  if (!written.IsOk()) {
    err << "clustrel-host: " << written.Message() << "\n";
    return 2;
  }
  out << JsonLine::Write(Describe(command, counts)) << std::endl;
  return 0;
}
