// Compares our URL parser (through url_probe) with Node's URL on inputs
// generated from URL pieces with a fixed seed, so that a failure repeats.
// Usage: node node_crosscheck.mjs <path to url_probe>
import { execFileSync } from 'node:child_process';

const probe = process.argv[2];
const count = 600;

let seed = 20261215;
function random() {
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (list) => list[Math.floor(random() * list.length)];
const maybe = (list, p = 0.5) => (random() < p ? pick(list) : '');

// Node's URL here follows an older edition of the standard in a few places:
// it leaves '^' in paths unescaped and keeps spaces at the end of opaque
// paths, so the generator does not produce those. Non-ASCII hosts are left out
// too: we refuse them (no IDNA mapping) on purpose.
const schemes = ['http', 'https', 'HTTP', 'ws', 'wss', 'ftp', 'file', 'app', 'sc', 'socks5', 'bridge',
                 'mailto', 'data', 'blob', 'a+b.c-d'];
const separators = ['//', '//', '//', '/', '', '\\\\', '///', '/\\'];
const userinfos = ['user@', 'user:pass@', ':@', 'u:p:q@', 'a@b@', 'us%65r:p%zz@', 'a b:c"d@', '@'];
const hosts = ['example.com', 'EXAMPLE.Com', 'bridge.localhost', 'ipc.localhost', 'localhost', 'LOCALHOST',
               '127.0.0.1', '0x7f.1', '017700000001', '1.2.3', '4294967295', '4294967296', '0x', '1.2.3.4.',
               '1.2.3.4.5', '999.1.1.1', '09.1.1.1', '0x100000000', '1.0x2.3', 'a.1', '1.a', 'foo.0x',
               '[::1]', '[1:2::3:4]', '[::ffff:1.2.3.4]', '[0:0:0:0:0:0:0:0]', '[1:0:0:2:0:0:0:3]',
               '[::]', '[1::2::3]', '[::1.2.3.256]', '[1:2:3:4:5:6:7:8:9]', '[::1', 'h%41st', 'h%2Est',
               'a%00b', 'a b', 'xn--', 'C:', 'c|', '', 'a_b', 'a-b', 'x%25y', 'a<b', 'a^b'];
const ports = [':80', ':443', ':21', ':0', ':65535', ':65536', ':', ':08080', ':x', ':1080', ':-1'];
const paths = ['/', '/a/b', '/a/./b', '/a/../b', '/%2e/x', '/%2E%2e/x', '/.%2e/', '/a/..', '/a/.',
               '/C:/x', '/C|/x', '/c:', '/sp ace', '/"<>`{}', '/%zz', '/a%2Fb', '//x', '/\\x', '/~!$&\'()*+,;=:@',
               'rel/path', '../up', './here', 'x:y', '/a\tb', '/a\nb'];
const queries = ['?a=b', '?\'"', '?', '?<>', '? x', '?a#b', '?%2', '?\\'];
const fragments = ['#x', '#', '#`<> "', '##', '#a?b'];
const bases = ['http://bridge.localhost/a/b?q#f', 'https://x.example/app/index.html', 'file:///C:/dir/f',
               'file://host/share/f', 'sc://h/a/b', 'sc:opaque', 'mailto:a@b', 'app://host', 'app://host/x/'];
const relatives = ['', '?x', '#y', 'z', '../z', '/z', '//other/z', '\\\\other\\z', 'C|/z', '/C:/z',
                   'http:z', 'http:/z', 'sc:z', 'file:z', '.', '..', '%2e%2E/z', ' z '];

function absolute() {
  return pick(schemes) + ':' + pick(separators) + maybe(userinfos, 0.25) + pick(hosts) + maybe(ports, 0.3) +
         maybe(paths, 0.7) + maybe(queries, 0.3) + maybe(fragments, 0.2);
}
function relative() {
  return [pick(relatives) + maybe(queries, 0.2) + maybe(fragments, 0.2), pick(bases)];
}

const cases = [];
for (let i = 0; i < count; ++i) cases.push(random() < 0.7 ? [absolute(), null] : relative());

// Where Node's URL departs from the URL test data (tests/data/wpt-url) and
// from the standard's algorithm, we follow those. Each such case is explained
// by one named rule; anything else is a failure.
function knownDivergence(input, base, node, ours) {
  if (node && ours && ours.href.replaceAll('%5E', '^') === node.href && ours.origin === node.origin) {
    return 'node-leaves-caret-in-path';  // newer editions escape '^' in paths
  }
  if (!ours && base !== null && /^[a-z]+:[^/]/.test(base) && !input.trim().startsWith('#')) {
    return 'node-resolves-against-opaque-base';  // the test data's "i" against "sc:sd" must fail
  }
  if (node && ours) {
    const url = new URL(node.href);
    if (url.pathname === '' && url.host !== '') {
      url.pathname = '/';
      if (url.href === ours.href) return 'node-drops-path-emptied-by-dot-dot';  // ".." leaves one empty segment
    }
  }
  if (node && ours && node.href.startsWith('file:')) {
    const first = new URL(node.href).pathname.split('/')[1];
    if (first.length > 2 && /^[a-z][:|]/i.test(first) && !ours.href.includes(first)) {
      return 'node-takes-drive-like-segment-for-a-drive';  // only "C:" itself survives ".."
    }
  }
  if (!node && ours && /xn--(?![a-z0-9])/i.test(input)) {
    return 'node-refuses-empty-punycode-label';  // the test data has "https://xn--/" parse
  }
  return null;
}

const ours = JSON.parse(execFileSync(probe, { input: JSON.stringify(cases), maxBuffer: 1 << 28 }).toString());
let agreed = 0;
const explained = {};
const disagreements = [];
cases.forEach(([input, base], i) => {
  let theirs = null;
  try {
    const url = base === null ? new URL(input) : new URL(input, base);
    theirs = { href: url.href, origin: url.origin };
  } catch {
    theirs = null;
  }
  const mine = ours[i].error === undefined ? ours[i] : null;
  const same = theirs === null ? mine === null
                               : mine !== null && mine.href === theirs.href && mine.origin === theirs.origin;
  if (same) {
    ++agreed;
    return;
  }
  const rule = knownDivergence(input, base, theirs, mine);
  if (rule) explained[rule] = (explained[rule] ?? 0) + 1;
  else disagreements.push({ input, base, node: theirs, ours: ours[i] });
});

console.log(`url_node_crosscheck: ${agreed} of ${cases.length} generated inputs agree with Node ${process.version}; ` +
            `explained divergences: ${JSON.stringify(explained)}; unexplained: ${disagreements.length}`);
for (const d of disagreements) console.log(JSON.stringify(d));
process.exit(disagreements.length === 0 ? 0 : 1);
