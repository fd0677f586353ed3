// Product entity types of IFC2X3 and IFC4 (the union of both; a name that
// only one schema has simply never occurs in files of the other).
#include "Host/Ifc/IfcEntityTable.h"

#include <cctype>
#include <string>
#include <unordered_map>

namespace IfcEntityTable {
namespace {

using C = IfcCategory;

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

    // Other elements: parts only where an assembly aggregates them.
    {"IfcCivilElement", C::OtherElement},
    {"IfcDiscreteAccessory", C::OtherElement},
    {"IfcDistributionChamberElement", C::OtherElement},
    {"IfcDistributionControlElement", C::OtherElement},
    {"IfcDistributionElement", C::OtherElement},
    {"IfcDistributionFlowElement", C::OtherElement},
    {"IfcElectricalElement", C::OtherElement},
    {"IfcElementComponent", C::OtherElement},
    {"IfcEnergyConversionDevice", C::OtherElement},
    {"IfcEquipmentElement", C::OtherElement},
    {"IfcFastener", C::OtherElement},
    {"IfcFlowController", C::OtherElement},
    {"IfcFlowFitting", C::OtherElement},
    {"IfcFlowMovingDevice", C::OtherElement},
    {"IfcFlowSegment", C::OtherElement},
    {"IfcFlowStorageDevice", C::OtherElement},
    {"IfcFlowTerminal", C::OtherElement},
    {"IfcFlowTreatmentDevice", C::OtherElement},
    {"IfcFurnishingElement", C::OtherElement},
    {"IfcFurniture", C::OtherElement},
    {"IfcGeographicElement", C::OtherElement},
    {"IfcMechanicalFastener", C::OtherElement},
    {"IfcSystemFurnitureElement", C::OtherElement},
    {"IfcTransportElement", C::OtherElement},
    {"IfcVibrationIsolator", C::OtherElement},
    {"IfcVirtualElement", C::OtherElement},
    // IFC4 distribution elements.
    {"IfcActuator", C::OtherElement},
    {"IfcAirTerminal", C::OtherElement},
    {"IfcAirTerminalBox", C::OtherElement},
    {"IfcAirToAirHeatRecovery", C::OtherElement},
    {"IfcAlarm", C::OtherElement},
    {"IfcAudioVisualAppliance", C::OtherElement},
    {"IfcBoiler", C::OtherElement},
    {"IfcBurner", C::OtherElement},
    {"IfcCableCarrierFitting", C::OtherElement},
    {"IfcCableCarrierSegment", C::OtherElement},
    {"IfcCableFitting", C::OtherElement},
    {"IfcCableSegment", C::OtherElement},
    {"IfcChiller", C::OtherElement},
    {"IfcCoil", C::OtherElement},
    {"IfcCommunicationsAppliance", C::OtherElement},
    {"IfcCompressor", C::OtherElement},
    {"IfcCondenser", C::OtherElement},
    {"IfcController", C::OtherElement},
    {"IfcCooledBeam", C::OtherElement},
    {"IfcCoolingTower", C::OtherElement},
    {"IfcDamper", C::OtherElement},
    {"IfcDuctFitting", C::OtherElement},
    {"IfcDuctSegment", C::OtherElement},
    {"IfcDuctSilencer", C::OtherElement},
    {"IfcElectricAppliance", C::OtherElement},
    {"IfcElectricDistributionBoard", C::OtherElement},
    {"IfcElectricFlowStorageDevice", C::OtherElement},
    {"IfcElectricGenerator", C::OtherElement},
    {"IfcElectricMotor", C::OtherElement},
    {"IfcElectricTimeControl", C::OtherElement},
    {"IfcEngine", C::OtherElement},
    {"IfcEvaporativeCooler", C::OtherElement},
    {"IfcEvaporator", C::OtherElement},
    {"IfcFan", C::OtherElement},
    {"IfcFilter", C::OtherElement},
    {"IfcFireSuppressionTerminal", C::OtherElement},
    {"IfcFlowInstrument", C::OtherElement},
    {"IfcFlowMeter", C::OtherElement},
    {"IfcHeatExchanger", C::OtherElement},
    {"IfcHumidifier", C::OtherElement},
    {"IfcInterceptor", C::OtherElement},
    {"IfcJunctionBox", C::OtherElement},
    {"IfcLamp", C::OtherElement},
    {"IfcLightFixture", C::OtherElement},
    {"IfcMedicalDevice", C::OtherElement},
    {"IfcMotorConnection", C::OtherElement},
    {"IfcOutlet", C::OtherElement},
    {"IfcPipeFitting", C::OtherElement},
    {"IfcPipeSegment", C::OtherElement},
    {"IfcProtectiveDevice", C::OtherElement},
    {"IfcProtectiveDeviceTrippingUnit", C::OtherElement},
    {"IfcPump", C::OtherElement},
    {"IfcSanitaryTerminal", C::OtherElement},
    {"IfcSensor", C::OtherElement},
    {"IfcSolarDevice", C::OtherElement},
    {"IfcSpaceHeater", C::OtherElement},
    {"IfcStackTerminal", C::OtherElement},
    {"IfcSwitchingDevice", C::OtherElement},
    {"IfcTank", C::OtherElement},
    {"IfcTransformer", C::OtherElement},
    {"IfcTubeBundle", C::OtherElement},
    {"IfcUnitaryControlElement", C::OtherElement},
    {"IfcUnitaryEquipment", C::OtherElement},
    {"IfcValve", C::OtherElement},
    {"IfcWasteTerminal", C::OtherElement},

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
};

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

std::string Upper(char const* name) {
  std::string upper(name);
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::unordered_map<std::string, IfcEntityInfo const*> const& ProductsByUpperName() {
  static std::unordered_map<std::string, IfcEntityInfo const*> const table = [] {
    std::unordered_map<std::string, IfcEntityInfo const*> byName;
    for (IfcEntityInfo const& info : Products) byName.emplace(Upper(info.name), &info);
    return byName;
  }();
  return table;
}

}  // namespace

IfcEntityInfo const* FindProduct(std::string_view upperName) {
  auto const& table = ProductsByUpperName();
  auto const found = table.find(std::string(upperName));
  return found == table.end() ? nullptr : found->second;
}

bool IsTypeObject(std::string_view upperName) {
  // Every IfcTypeObject subtype ends in TYPE; IFC2X3 also has two styles.
  // The few other entities ending in TYPE are never the target of IfcRelDefinesByType.
  return (upperName.starts_with("IFC") && upperName.ends_with("TYPE")) || upperName == "IFCDOORSTYLE" ||
         upperName == "IFCWINDOWSTYLE";
}

bool IsReadEntity(std::string_view upperName) {
  for (char const* name : ReadEntities)
    if (upperName == name) return true;
  return false;
}

}  // namespace IfcEntityTable
