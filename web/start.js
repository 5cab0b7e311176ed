// Loaded before everything else and run as soon as it arrives: starts
// fetching and compiling the program's WebAssembly while the terminal's
// scripts are still loading. The page's script (tax90.js) imports the
// compiled module from here.
export const programModule = WebAssembly.compileStreaming(fetch('tax90_program.wasm'));
// The page reports a failure when it instantiates; this only keeps an early
// failure from being reported twice as unhandled.
programModule.catch(() => {});
