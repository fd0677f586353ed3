// Reading GlobalIds from an IFC file's text, as the view's worker does before
// meshing: the entities whose first argument is a GlobalId, and nothing that
// only looks like one inside a string.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { globalIdsInFile } from '../src/view/globalIds.js';

const read = (text) => Object.fromEntries(globalIdsInFile(new TextEncoder().encode(text)));
const Wall = '2O2Fr$t4X7Zf8NOew3FLOH';
const Slab = '0_9bJ2sqbEBOvD3mDu8$Ue';

test('entities with a GlobalId first are found, spelled as STEP allows', () => {
  const cases = [
    { name: 'plain', text: `#12=IFCWALL('${Wall}',#5,'Wall',$);`, want: { 12: Wall } },
    { name: 'spaces and line breaks', text: `#12 = IFCWALL (\n  '${Wall}',#5);\r\n#13= IFCSLAB( '${Slab}',$);`, want: { 12: Wall, 13: Slab } },
    { name: 'a header and entities without one', text: `HEADER;FILE_NAME('a.ifc','2024');ENDSEC;DATA;\n#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCDIRECTION((1.,0.,0.));\n#3=IFCWALL('${Wall}',$);`, want: { 3: Wall } },
    { name: 'a first string of another length', text: `#4=IFCMATERIAL('Concrete');#5=IFCWALL('${Wall}',$);`, want: { 5: Wall } },
    {
      name: 'an entity written inside a name',
      text: `#7=IFCWALL('${Wall}',$,'see #9=IFCSLAB(''${Slab}'' here',$);#8=IFCSLAB('${Slab}',$);`,
      want: { 7: Wall, 8: Slab },
    },
    { name: 'a reference, not a definition', text: `#20=IFCRELAGGREGATES('${Slab}',$,$,$,#12,(#13));`, want: { 20: Slab } },
  ];
  for (const { name, text, want } of cases) assert.deepEqual(read(text), want, name);
});
