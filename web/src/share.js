// A program in the page's address: its UTF-8 bytes compressed (deflate,
// raw) and written in base64url after "#src=", so that the program never
// leaves the browser that opens the address (no server sees a fragment).
const PREFIX = '#src=';

async function through(bytes, transform) {
  const stream = new Blob([bytes]).stream().pipeThrough(transform);
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

function base64url(bytes) {
  let bin = '';
  for (let k = 0; k < bytes.length; k += 0x8000) bin += String.fromCharCode(...bytes.subarray(k, k + 0x8000));
  return btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function unbase64url(text) {
  const b64 = text.replace(/-/g, '+').replace(/_/g, '/');
  const bin = atob(b64 + '='.repeat((4 - (b64.length % 4)) % 4));
  return Uint8Array.from(bin, (c) => c.charCodeAt(0));
}

// The fragment that holds source.
export async function fragmentOf(source) {
  const bytes = new TextEncoder().encode(source);
  return PREFIX + base64url(await through(bytes, new CompressionStream('deflate-raw')));
}

// The source a fragment holds; null when it holds none or cannot be read.
export async function sourceOf(hash) {
  if (!hash.startsWith(PREFIX)) return null;
  try {
    const bytes = await through(unbase64url(hash.slice(PREFIX.length)), new DecompressionStream('deflate-raw'));
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}
