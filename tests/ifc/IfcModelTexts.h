// A small IFC2X3 model that exercises the whole mapping: the spatial
// structure, an aggregating stair, an element assembly with a nested one, loose
// elements on two storeys, in a building and nowhere, materials directly and
// through a type, property sets whose names collide, quantities, an opening,
// a space, an annotation, a dangling reference, an unknown product and two
// aggregation conflicts.
#pragma once

#include <string>

#include "StepTexts.h"

namespace IfcModelTexts {

// Holds one IFC data section as text and wraps it into a complete STEP file for the import tests.
// SmallModelData gives the bare instances, SmallModel passes them to StepTexts::File, and the
// tests write the result to a temporary file or hand it to the reader directly. They depend on
// exact outcomes of these lines, such as parts 22 and 23 under the stair, the bolt #27 left out
// and one skipped opening. A changed or added instance can therefore need new expectations in
// several tests.
inline std::string const& SmallModelData() {
  // Ids and their order carry meaning. #41 puts plate #25 under assembly #24; #43 would then close
  // a loop from #25 back to #24, and #44 would give #25 the stair as a second parent. The expected
  // plan is therefore Truss[25,26]{Sub[36]} and Stair[22,23]. Column #37 appears in no containment
  // relation and lands under "No storey", while footing #38 is contained in building #3 itself.
  // #999 and #1234 are referenced but never defined; #77 is defined with an unknown type.
  static std::string const data =
      "#1=IFCPROJECT('0proj',$,'Project',$,$,$,$,$,$);\n"
      "#2=IFCSITE('0site',$,'Site',$,$,$,$,$,.ELEMENT.,$,$,$,$,$);\n"
      "#3=IFCBUILDING('0bldg',$,'Building',$,$,$,$,$,.ELEMENT.,$,$,$);\n"
      "#4=IFCBUILDINGSTOREY('0st1',$,'Level 1',$,$,$,$,'Long name',.ELEMENT.,0.);\n"
      "#5=IFCBUILDINGSTOREY('0st2',$,'Level 2',$,$,$,$,$,.ELEMENT.,3.);\n"
      "#10=IFCRELAGGREGATES('r1',$,$,$,#1,(#2));\n"
      "#11=IFCRELAGGREGATES('r2',$,$,$,#2,(#3));\n"
      "#12=IFCRELAGGREGATES('r3',$,$,$,#3,(#4,#5));\n"
      "#20=IFCWALLSTANDARDCASE('0wall',$,'Wall A',$,'Basic Wall',$,$,'W-1');\n"
      "#21=IFCSTAIR('0stair',$,'Stair',$,$,$,$,$,.STRAIGHT_RUN_STAIR.);\n"
      "#22=IFCSTAIRFLIGHT('0flight',$,'Flight 1',$,$,$,$,$,$,$,$,$);\n"
      "#23=IFCRAILING('0rail',$,$,$,$,$,$,'R-7',.HANDRAIL.);\n"
      "#24=IFCELEMENTASSEMBLY('0asm',$,'Truss',$,$,$,$,$,$,.TRUSS.);\n"
      "#25=IFCPLATE('0plate',$,'Plate',$,$,$,$,$);\n"
      "#26=IFCMECHANICALFASTENER('0bolt',$,'Bolt',$,$,$,$,$,$,$);\n"
      "#27=IFCMECHANICALFASTENER('0loose',$,'Loose bolt',$,$,$,$,$,$,$);\n"
      "#28=IFCFURNISHINGELEMENT('0chair',$,'Chair',$,$,$,$,$);\n"
      "#29=IFCOPENINGELEMENT('0open',$,$,$,$,$,$,$);\n"
      "#30=IFCSPACE('0space',$,'101',$,$,$,$,'Kitchen',.ELEMENT.,.INTERNAL.,$);\n"
      "#31=IFCANNOTATION('0note',$,$,$,$,$,$);\n"
      "#32=IFCDOOR('0door',$,'Door',$,$,$,$,$,2.1,0.9);\n"
      "#33=IFCSLAB('0slab',$,$,$,$,$,$,$,.FLOOR.);\n"
      "#34=IFCBEAM('0beam',$,$,$,$,$,$,'B-3');\n"
      "#35=IFCELEMENTASSEMBLY('0sub',$,'Sub',$,$,$,$,$,$,.TRUSS.);\n"
      "#36=IFCMEMBER('0member',$,'Member',$,$,$,$,$);\n"
      "#37=IFCCOLUMN('0col',$,'Column',$,$,$,$,$);\n"
      "#38=IFCFOOTING('0foot',$,'Footing',$,$,$,$,$,.STRIP_FOOTING.);\n"
      "#40=IFCRELAGGREGATES('r4',$,$,$,#21,(#22,#23));\n"
      "#41=IFCRELAGGREGATES('r5',$,$,$,#24,(#25,#26,#35));\n"
      "#42=IFCRELAGGREGATES('r6',$,$,$,#4,(#30));\n"
      "#43=IFCRELAGGREGATES('r7',$,$,$,#25,(#24));\n"   // a cycle: ignored
      "#44=IFCRELAGGREGATES('r8',$,$,$,#21,(#25));\n"   // a second parent: ignored
      "#45=IFCRELAGGREGATES('r9',$,$,$,#35,(#36));\n"
      "#50=IFCRELCONTAINEDINSPATIALSTRUCTURE('c1',$,$,$,(#20,#21,#24,#27,#28,#31,#32,#34,#999),#4);\n"
      "#51=IFCRELCONTAINEDINSPATIALSTRUCTURE('c2',$,$,$,(#33,#77),#5);\n"
      "#52=IFCRELCONTAINEDINSPATIALSTRUCTURE('c3',$,$,$,(#38),#3);\n"
      "#60=IFCMATERIAL('Concrete');\n"
      "#61=IFCMATERIAL('Steel');\n"
      "#62=IFCMATERIALLAYER(#60,0.2,$);\n"
      "#63=IFCMATERIALLAYERSET((#62),'Wall set');\n"
      "#64=IFCMATERIALLAYERSETUSAGE(#63,.AXIS2.,.POSITIVE.,0.);\n"
      "#65=IFCRELASSOCIATESMATERIAL('m1',$,$,$,(#20),#64);\n"
      "#66=IFCRELASSOCIATESMATERIAL('m2',$,$,$,(#25,#26),#61);\n"
      "#70=IFCDOORSTYLE('0ds',$,'Door style',$,$,(#82),$,$,.DOOR.,.WOOD.,.F.,.F.);\n"
      "#71=IFCRELDEFINESBYTYPE('t1',$,$,$,(#32),#70);\n"
      "#72=IFCRELASSOCIATESMATERIAL('m3',$,$,$,(#70),#61);\n"
      "#77=IFCFOOBARELEMENT('0foo',$,'Foo',$,$,$,$,$);\n"
      "#80=IFCPROPERTYSET('ps1',$,'Pset_WallCommon',$,(#90,#91,#92,#93,#94));\n"
      "#81=IFCPROPERTYSET('ps2',$,'Custom',$,(#95,#96));\n"
      "#82=IFCPROPERTYSET('ps3',$,'Door type set',$,(#97));\n"
      "#83=IFCELEMENTQUANTITY('q1',$,'BaseQuantities',$,$,(#98,#99));\n"
      "#84=IFCPROPERTYSET('ps4',$,'Storey set',$,(#89));\n"
      "#89=IFCPROPERTYSINGLEVALUE('Elevation Note',$,IFCTEXT('ground'),$);\n"
      "#90=IFCPROPERTYSINGLEVALUE('IsExternal',$,IFCBOOLEAN(.T.),$);\n"
      "#91=IFCPROPERTYSINGLEVALUE('FireRating',$,IFCLABEL('F90'),$);\n"
      "#92=IFCPROPERTYSINGLEVALUE('Layers',$,IFCINTEGER(3),$);\n"
      "#93=IFCPROPERTYSINGLEVALUE('Empty',$,$,$);\n"
      "#94=IFCPROPERTYSINGLEVALUE('Combustible',$,IFCLOGICAL(.U.),$);\n"
      "#95=IFCPROPERTYSINGLEVALUE('FireRating',$,IFCLABEL('F30'),$);\n"
      "#96=IFCPROPERTYENUMERATEDVALUE('Finish',$,(IFCLABEL('Paint')),$);\n"
      "#97=IFCPROPERTYSINGLEVALUE('Handing',$,IFCLABEL('Left'),$);\n"
      "#98=IFCQUANTITYLENGTH('Width',$,$,0.2);\n"
      "#99=IFCQUANTITYAREA('NetSideArea',$,$,12.5);\n"
      // The set of the later rule comes first in the file, so its FireRating wins.
      "#100=IFCRELDEFINESBYPROPERTIES('d1',$,$,$,(#20),#81);\n"
      "#101=IFCRELDEFINESBYPROPERTIES('d2',$,$,$,(#20),#80);\n"
      "#102=IFCRELDEFINESBYPROPERTIES('d3',$,$,$,(#20),#83);\n"
      "#103=IFCRELDEFINESBYPROPERTIES('d4',$,$,$,(#20),#1234);\n"
      "#104=IFCRELDEFINESBYPROPERTIES('d5',$,$,$,(#4),#84);\n";
  // The string is a static local built on the first call, so the reference stays valid for later
  // callers without another copy.
  return data;
}

// Gives a new string on each call, so a test can cut its own copy, as the truncated model does at
// "#60=". The schema is left to the default of File, which the project test reads back as IFC2X3.
inline std::string SmallModel() { return StepTexts::File(SmallModelData()); }

}  // namespace IfcModelTexts
