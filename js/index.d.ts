/**
 * Returns the kelvo document for the bytes of a stylesheet: exactly the
 * bytes the kelvogen program saves, the final line break included. Bytes
 * that are not strict UTF-8 are read as Windows-1252.
 * @throws TypeError when bytes is not a Uint8Array
 * @throws RangeError when the document does not fit in memory
 * @throws Error in the browser before init() has resolved
 */
export function convert(bytes: Uint8Array): Uint8Array;

/**
 * Returns the document for a stylesheet's text, as text.
 * @throws TypeError when text is not a string
 * @throws RangeError when the document does not fit in memory
 * @throws Error in the browser before init() has resolved
 */
export function convertText(text: string): string;

/**
 * Returns the path the kelvogen program saves the document for the
 * stylesheet at inputPath to: the folder part as given, the file name
 * lower-cased with each ".css" in any case made ".xml", or with ".xml"
 * added when it has none.
 * @throws Error in the browser before init() has resolved
 */
export function outputPath(inputPath: string): string;

/**
 * Makes the converter ready. In node it is ready when imported or required,
 * and this resolves at once. In the browser the other calls throw until it
 * has resolved; wasm is where kelvogen_wasm.wasm lies, its bytes, or its
 * compiled module, by default the file beside the package's script.
 */
export function init(
  wasm?: URL | string | ArrayBuffer | ArrayBufferView | WebAssembly.Module,
): Promise<void>;
