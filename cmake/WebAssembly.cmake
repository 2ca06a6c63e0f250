set(kelvogen_wasm_todo 1)
