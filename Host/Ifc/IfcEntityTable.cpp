// Product entity types of IFC2X3 and IFC4 (the union of both; a name that
// only one schema has simply never occurs in files of the other).
#include "Host/Ifc/IfcEntityTable.h"

#include <cctype>
#include <string>
#include <unordered_map>

namespace IfcEntityTable {
namespace {

using C = IfcCategory;

// Sorts upper-case STEP entity names into products with an import category, type objects and the
// non-product entities the import reads. Products holds the schema spelling and category of each
// product type; the first FindProduct call builds a hash index over it, keyed by the upper-cased
// name, and later calls reuse that index. The index stores pointers into this array, so the array
// must keep static storage and stay unchanged. IsReadEntity scans its own upper-case list, and
// IsTypeObject goes by spelling alone. None of the three changes the case of its argument, so
// callers must pass upper-case names.
IfcEntityInfo const Products[] = {
    // Building elements (IfcBuildingElement and its subtypes, IFC4 standard cases).
    {"IfcBeam", C::BuildingElement},
    {"IfcBeamStandardCase", C::BuildingElement},
    {"IfcBuildingElement", C::BuildingElement},
    {"IfcBuildingElementProxy", C::BuildingElement},
    {"IfcBuildingElementComponent", C::BuildingElement},
    {"IfcBuildingElementPart", C::BuildingElement},
    {"IfcChimney", C::BuildingElement},
    {"IfcColumn", C::BuildingElement},
    {"IfcColumnStandardCase", C::BuildingElement},
    {"IfcCovering", C::BuildingElement},
    {"IfcCurtainWall", C::BuildingElement},
    {"IfcDoor", C::BuildingElement},
    {"IfcDoorStandardCase", C::BuildingElement},
    {"IfcFooting", C::BuildingElement},
    {"IfcMember", C::BuildingElement},
    {"IfcMemberStandardCase", C::BuildingElement},
    {"IfcPile", C::BuildingElement},
    {"IfcPlate", C::BuildingElement},
    {"IfcPlateStandardCase", C::BuildingElement},
    {"IfcRailing", C::BuildingElement},
    {"IfcRamp", C::BuildingElement},
    {"IfcRampFlight", C::BuildingElement},
    {"IfcReinforcingBar", C::BuildingElement},
    {"IfcReinforcingElement", C::BuildingElement},
    {"IfcReinforcingMesh", C::BuildingElement},
    {"IfcRoof", C::BuildingElement},
    {"IfcShadingDevice", C::BuildingElement},
    {"IfcSlab", C::BuildingElement},
    {"IfcSlabElementedCase", C::BuildingElement},
    {"IfcSlabStandardCase", C::BuildingElement},
    {"IfcStair", C::BuildingElement},
    {"IfcStairFlight", C::BuildingElement},
    {"IfcTendon", C::BuildingElement},
    {"IfcTendonAnchor", C::BuildingElement},
    {"IfcWall", C::BuildingElement},
    {"IfcWallElementedCase", C::BuildingElement},
    {"IfcWallStandardCase", C::BuildingElement},
    {"IfcWindow", C::BuildingElement},
    {"IfcWindowStandardCase", C::BuildingElement},

    {"IfcElementAssembly", C::ElementAssembly},

    // Distribution elements (IfcDistributionElement and its subtypes) and furniture:
    // parts like building elements, also outside every assembly.
    {"IfcDistributionChamberElement", C::DistributionElement},
    {"IfcDistributionControlElement", C::DistributionElement},
    {"IfcDistributionElement", C::DistributionElement},
    {"IfcDistributionFlowElement", C::DistributionElement},
    {"IfcElectricDistributionPoint", C::DistributionElement},
    {"IfcEnergyConversionDevice", C::DistributionElement},
    {"IfcFlowController", C::DistributionElement},
    {"IfcFlowFitting", C::DistributionElement},
    {"IfcFlowMovingDevice", C::DistributionElement},
    {"IfcFlowSegment", C::DistributionElement},
    {"IfcFlowStorageDevice", C::DistributionElement},
    {"IfcFlowTerminal", C::DistributionElement},
    {"IfcFlowTreatmentDevice", C::DistributionElement},
    // IFC4 subtypes of the distribution elements.
    {"IfcActuator", C::DistributionElement},
    {"IfcAirTerminal", C::DistributionElement},
    {"IfcAirTerminalBox", C::DistributionElement},
    {"IfcAirToAirHeatRecovery", C::DistributionElement},
    {"IfcAlarm", C::DistributionElement},
    {"IfcAudioVisualAppliance", C::DistributionElement},
    {"IfcBoiler", C::DistributionElement},
    {"IfcBurner", C::DistributionElement},
    {"IfcCableCarrierFitting", C::DistributionElement},
    {"IfcCableCarrierSegment", C::DistributionElement},
    {"IfcCableFitting", C::DistributionElement},
    {"IfcCableSegment", C::DistributionElement},
    {"IfcChiller", C::DistributionElement},
    {"IfcCoil", C::DistributionElement},
    {"IfcCommunicationsAppliance", C::DistributionElement},
    {"IfcCompressor", C::DistributionElement},
    {"IfcCondenser", C::DistributionElement},
    {"IfcController", C::DistributionElement},
    {"IfcCooledBeam", C::DistributionElement},
    {"IfcCoolingTower", C::DistributionElement},
    {"IfcDamper", C::DistributionElement},
    {"IfcDuctFitting", C::DistributionElement},
    {"IfcDuctSegment", C::DistributionElement},
    {"IfcDuctSilencer", C::DistributionElement},
    {"IfcElectricAppliance", C::DistributionElement},
    {"IfcElectricDistributionBoard", C::DistributionElement},
    {"IfcElectricFlowStorageDevice", C::DistributionElement},
    {"IfcElectricGenerator", C::DistributionElement},
    {"IfcElectricMotor", C::DistributionElement},
    {"IfcElectricTimeControl", C::DistributionElement},
    {"IfcEngine", C::DistributionElement},
    {"IfcEvaporativeCooler", C::DistributionElement},
    {"IfcEvaporator", C::DistributionElement},
    {"IfcFan", C::DistributionElement},
    {"IfcFilter", C::DistributionElement},
    {"IfcFireSuppressionTerminal", C::DistributionElement},
    {"IfcFlowInstrument", C::DistributionElement},
    {"IfcFlowMeter", C::DistributionElement},
    {"IfcHeatExchanger", C::DistributionElement},
    {"IfcHumidifier", C::DistributionElement},
    {"IfcInterceptor", C::DistributionElement},
    {"IfcJunctionBox", C::DistributionElement},
    {"IfcLamp", C::DistributionElement},
    {"IfcLightFixture", C::DistributionElement},
    {"IfcMedicalDevice", C::DistributionElement},
    {"IfcMotorConnection", C::DistributionElement},
    {"IfcOutlet", C::DistributionElement},
    {"IfcPipeFitting", C::DistributionElement},
    {"IfcPipeSegment", C::DistributionElement},
    {"IfcProtectiveDevice", C::DistributionElement},
    {"IfcProtectiveDeviceTrippingUnit", C::DistributionElement},
    {"IfcPump", C::DistributionElement},
    {"IfcSanitaryTerminal", C::DistributionElement},
    {"IfcSensor", C::DistributionElement},
    {"IfcSolarDevice", C::DistributionElement},
    {"IfcSpaceHeater", C::DistributionElement},
    {"IfcStackTerminal", C::DistributionElement},
    {"IfcSwitchingDevice", C::DistributionElement},
    {"IfcTank", C::DistributionElement},
    {"IfcTransformer", C::DistributionElement},
    {"IfcTubeBundle", C::DistributionElement},
    {"IfcUnitaryControlElement", C::DistributionElement},
    {"IfcUnitaryEquipment", C::DistributionElement},
    {"IfcValve", C::DistributionElement},
    {"IfcWasteTerminal", C::DistributionElement},
    // Furnishing elements and their IFC4 subtypes.
    {"IfcFurnishingElement", C::FurnishingElement},
    {"IfcFurniture", C::FurnishingElement},
    {"IfcSystemFurnitureElement", C::FurnishingElement},

    // Other elements: parts only where an assembly aggregates them.
    {"IfcCivilElement", C::OtherElement},
    {"IfcDiscreteAccessory", C::OtherElement},
    {"IfcElectricalElement", C::OtherElement},
    {"IfcElementComponent", C::OtherElement},
    {"IfcEquipmentElement", C::OtherElement},
    {"IfcFastener", C::OtherElement},
    {"IfcGeographicElement", C::OtherElement},
    {"IfcMechanicalFastener", C::OtherElement},
    {"IfcTransportElement", C::OtherElement},
    {"IfcVibrationIsolator", C::OtherElement},

    {"IfcSite", C::Site},
    {"IfcBuilding", C::Building},
    {"IfcBuildingStorey", C::Storey},
    {"IfcSpace", C::Space},
    {"IfcSpatialZone", C::Space},
    {"IfcExternalSpatialElement", C::Space},
    {"IfcAnnotation", C::Annotation},
    {"IfcProject", C::Project},

    {"IfcOpeningElement", C::Skipped},
    {"IfcOpeningStandardCase", C::Skipped},
    {"IfcVoidingFeature", C::Skipped},
    {"IfcProjectionElement", C::Skipped},
    {"IfcSurfaceFeature", C::Skipped},
    {"IfcEdgeFeature", C::Skipped},
    {"IfcChamferEdgeFeature", C::Skipped},
    {"IfcRoundedEdgeFeature", C::Skipped},
    {"IfcGrid", C::Skipped},
    {"IfcPort", C::Skipped},
    {"IfcDistributionPort", C::Skipped},
    {"IfcProxy", C::Skipped},
    {"IfcVirtualElement", C::Skipped},
};

// These names are compared as they stand, so an entry has to be written in upper case, unlike
// those in Products. A match needs the whole name, and a supertype does not cover its subtypes:
// IFCMATERIALLAYERSET would not let IFCMATERIALLAYERSETUSAGE through, which is why both are
// listed.
char const* const ReadEntities[] = {
    "IFCRELAGGREGATES",
    "IFCRELCONTAINEDINSPATIALSTRUCTURE",
    "IFCRELASSOCIATESMATERIAL",
    "IFCRELDEFINESBYPROPERTIES",
    "IFCRELDEFINESBYTYPE",
    "IFCPROPERTYSET",
    "IFCPROPERTYSINGLEVALUE",
    "IFCELEMENTQUANTITY",
    "IFCQUANTITYLENGTH",
    "IFCQUANTITYAREA",
    "IFCQUANTITYVOLUME",
    "IFCQUANTITYCOUNT",
    "IFCQUANTITYWEIGHT",
    "IFCQUANTITYTIME",
    "IFCMATERIAL",
    "IFCMATERIALLIST",
    "IFCMATERIALLAYER",
    "IFCMATERIALLAYERWITHOFFSETS",
    "IFCMATERIALLAYERSET",
    "IFCMATERIALLAYERSETUSAGE",
    "IFCMATERIALCONSTITUENT",
    "IFCMATERIALCONSTITUENTSET",
    "IFCMATERIALPROFILE",
    "IFCMATERIALPROFILEWITHOFFSETS",
    "IFCMATERIALPROFILESET",
    "IFCMATERIALPROFILESETUSAGE",
    "IFCMATERIALPROFILESETUSAGETAPERING",
};

// Turns a table spelling into the form a STEP file writes, for instance "IfcWall" into "IFCWALL".
// It works on a copy, so the spelling in the table stays as it is for display; name must not be
// null.
std::string Upper(char const* name) {
  std::string upper(name);
  // The cast is needed because std::toupper is undefined for negative values other than EOF, which
  // a plain char can hold where char is signed. Digits come back unchanged.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Gives the index from upper-case name to Products entry. The map is a function-local static, so
// it does not depend on the initialization order of other globals, and the returned reference
// stays good until static destruction at program exit.
std::unordered_map<std::string, IfcEntityInfo const*> const& ProductsByUpperName() {
  // The lambda runs once, on the first call; C++ makes other threads that arrive meanwhile wait
  // until the map is complete. Afterwards the map is const, so concurrent lookups need no lock.
  static std::unordered_map<std::string, IfcEntityInfo const*> const table = [] {
    std::unordered_map<std::string, IfcEntityInfo const*> byName;
    // info has to be a reference: with a copy, &info would point to a loop variable that is gone
    // after the step. emplace keeps the entry already there, so if a name were listed twice, the
    // earlier category would win.
    for (IfcEntityInfo const& info : Products) byName.emplace(Upper(info.name), &info);
    return byName;
  }();
  return table;
}

}  // namespace

// The match is exact and case-sensitive: "IFCDOOR" gives the IfcDoor entry, "IfcDoor" gives null.
// Types of category Skipped, such as IFCGRID, are found as well, so a non-null result does not
// mean that the product is imported; the caller has to look at the category. The entry belongs to
// the table and must not be freed.
IfcEntityInfo const* FindProduct(std::string_view upperName) {
  auto const& table = ProductsByUpperName();
  // The map is keyed by std::string with the default hash, which offers no lookup by string_view,
  // hence the temporary string.
  auto const found = table.find(std::string(upperName));
  return found == table.end() ? nullptr : found->second;
}

// A test of spelling, not a table lookup, so a type object passes without being listed anywhere:
// IFCWALLTYPE has both the prefix and the ending. The styles need their own comparisons because
// STYLE does not end in TYPE. IFCRELDEFINESBYTYPE passes too and is also in ReadEntities, so the
// two tests do not exclude each other, and a caller that uses both must mind which it asks first.
bool IsTypeObject(std::string_view upperName) {
  // Every IfcTypeObject subtype ends in TYPE; IFC2X3 also has two styles.
  // The few other entities ending in TYPE are never the target of IfcRelDefinesByType.
  return (upperName.starts_with("IFC") && upperName.ends_with("TYPE")) || upperName == "IFCDOORSTYLE" ||
         upperName == "IFCWINDOWSTYLE";
}

// Walks the short list from the front and stops at the first equal name. Product names are not in
// the list and give false; FindProduct answers for those.
bool IsReadEntity(std::string_view upperName) {
  // Since upperName is a string_view, the comparison with each char pointer is by content and
  // length, not by address, so a mere prefix does not match.
  for (char const* name : ReadEntities)
    if (upperName == name) return true;
  return false;
}

}  // namespace IfcEntityTable
