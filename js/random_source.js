// Put at the start of emscripten's module code: its random device reads a
// `crypto`, which is the one the caller hands in as randomSource (node's own
// on node 18, whose modules have no global one), else the global one.
var crypto = Module['randomSource'] || globalThis.crypto;
