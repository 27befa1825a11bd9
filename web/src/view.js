// The records the module hands the worker (web/view.h), read out of its
// memory by the layouts core.js gives them (VIEW and LIST): each record
// becomes an object with its fields by name, a text a string, a record in
// place an object and a list an array of them. The layouts come in as an
// argument, so that node's tests read with what the page reads.
const decoder = new TextDecoder('utf-8');

// The record named name at address at of the module wasm.
export function readView(wasm, { VIEW, LIST }, name, at) {
  const heap = wasm.HEAPU8;
  const data = new DataView(heap.buffer);
  const text = (p) => {
    if (p === 0 || heap[p] === 0) return '';
    const end = heap.indexOf(0, p);
    return decoder.decode(heap.subarray(p, end < 0 ? p : end));
  };
  const read = (record, p) => {
    const out = {};
    for (const [field, offset, type, of] of VIEW[record].fields) {
      const q = p + offset;
      switch (type) {
        case 'i32': out[field] = data.getInt32(q, true); break;
        case 'u32':
        case 'ptr': out[field] = data.getUint32(q, true); break;
        case 'f64': out[field] = data.getFloat64(q, true); break;
        case 'cstr': out[field] = text(data.getUint32(q, true)); break;
        case 'record': out[field] = read(of, q); break;
        case 'list': {
          const first = data.getUint32(q + LIST.at, true);
          const count = data.getInt32(q + LIST.count, true);
          const { size } = VIEW[of];
          out[field] = Array.from({ length: count }, (_, k) => read(of, first + k * size));
          break;
        }
        default: throw new TypeError(`${record}.${field}: a field of type ${type}`);
      }
    }
    return out;
  };
  return read(name, at);
}
