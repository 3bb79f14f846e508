// Writes tests/data/look/colour_fixture.json: reference values of the Material colour
// utilities for the colour tests. Run once after `npm install` in colourgen/:
//   node tests/look/gen_colour_fixture.mjs
import { writeFileSync } from 'node:fs';

const mcu = await import(
  new URL('./colourgen/node_modules/@material/material-color-utilities/index.js', import.meta.url));
const { Hct, SchemeTonalSpot, SchemeMonochrome, MaterialDynamicColors, Blend } = mcu;

const hex = (argb) => '#' + (argb >>> 0).toString(16).toUpperCase().padStart(8, '0');
const num = (x) => Math.round(x * 1e6) / 1e6;

const seeds = [
  0xFF18C9E1, 0xFF3A86FF, 0xFFEF476F, 0xFF7B2CBF, 0xFFFB8500, 0xFF607D8B, 0xFF808080, 0xFF287C85,
  0xFF2EC4B6, 0xFFE76FAD, 0xFFFF8FB8, 0xFFB39DF2, 0xFFFF7518, 0xFF2E7D32, 0xFF4285F4, 0xFF6750A4,
  0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFF000000, 0xFFFFFFFF,
  0xFFB3261E, 0xFF123456,
];

// Our role names; the library calls onInverseSurface inverseOnSurface.
const roles = [
  'primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer', 'primaryFixed', 'primaryFixedDim',
  'onPrimaryFixed', 'onPrimaryFixedVariant', 'secondary', 'onSecondary', 'secondaryContainer',
  'onSecondaryContainer', 'secondaryFixed', 'secondaryFixedDim', 'onSecondaryFixed', 'onSecondaryFixedVariant',
  'tertiary', 'onTertiary', 'tertiaryContainer', 'onTertiaryContainer', 'tertiaryFixed', 'tertiaryFixedDim',
  'onTertiaryFixed', 'onTertiaryFixedVariant', 'error', 'onError', 'errorContainer', 'onErrorContainer',
  'surface', 'onSurface', 'surfaceDim', 'surfaceBright', 'surfaceContainerLowest', 'surfaceContainerLow',
  'surfaceContainer', 'surfaceContainerHigh', 'surfaceContainerHighest', 'onSurfaceVariant', 'outline',
  'outlineVariant', 'shadow', 'scrim', 'inverseSurface', 'onInverseSurface', 'inversePrimary', 'surfaceTint',
];
const libraryName = (role) => (role === 'onInverseSurface' ? 'inverseOnSurface' : role);

const schemes = [];
for (const seed of seeds) {
  for (const [variant, Scheme] of [['tonalSpot', SchemeTonalSpot], ['monochrome', SchemeMonochrome]]) {
    for (const dark of [false, true]) {
      const scheme = new Scheme(Hct.fromInt(seed), dark, 0);
      const colors = {};
      for (const role of roles) colors[role] = hex(MaterialDynamicColors[libraryName(role)].getArgb(scheme));
      schemes.push({ seed: hex(seed), variant, dark, colors });
    }
  }
}

const hct = seeds.map((argb) => {
  const h = Hct.fromInt(argb);
  return { argb: hex(argb), hue: num(h.hue), chroma: num(h.chroma), tone: num(h.tone) };
});

const solve = [];
for (let hue = 0; hue < 360; hue += 29.5) {
  for (const chroma of [0, 4, 16, 36, 60, 120]) {
    for (const tone of [0, 2.5, 10, 30, 49.6, 50, 73.5, 90, 99, 100]) {
      solve.push({ hue, chroma, tone, argb: hex(Hct.from(hue, chroma, tone).toInt()) });
    }
  }
}

const harmonize = [];
const designs = [0xFFB3261E, 0xFFFFFFFF, 0xFF410E0B, 0xFFF9DEDC, 0xFF00FF00, 0xFF8C1D18];
for (const design of designs) {
  for (const source of seeds.slice(0, 12)) {
    harmonize.push({ design: hex(design), source: hex(source), result: hex(Blend.harmonize(design, source)) });
  }
}

const out = new URL('../data/look/colour_fixture.json', import.meta.url);
// One record per line, so a reader can find a seed and compare by eye.
const list = (name, items) => `"${name}": [\n${items.map((x) => '  ' + JSON.stringify(x)).join(',\n')}\n ]`;
const body = [
  ' "library": "@material/material-color-utilities 0.3.0"',
  ' ' + list('hct', hct), ' ' + list('solve', solve), ' ' + list('harmonize', harmonize),
  ' ' + list('schemes', schemes),
].join(',\n');
writeFileSync(out, `{\n${body}\n}\n`);
console.log(`${schemes.length} schemes, ${solve.length} solver cases, ${harmonize.length} harmonised colours`);
