// How much more memory the process can have, as its limits and the machine
// stand now, so that a stylesheet that cannot fit is refused before it is
// read: the same sources the program asks, read from Linux's files.
import fs from 'node:fs';

function smallFile(path) {
  try {
    return fs.readFileSync(path, 'latin1');
  } catch {
    return '';
  }
}

// The number at the start of text, or Infinity (as for "max" or
// "unlimited").
function numberIn(text) {
  const digits = /^\d+/.exec(text.trim());
  return digits ? Number(digits[0]) : Infinity;
}

const less = (limit, used) => Math.max(limit - used, 0);

// What a limit of /proc/self/limits ("Max address space", in bytes) leaves
// beyond used.
function limitLeft(limits, name, used) {
  const line = limits.split('\n').find((entry) => entry.startsWith(name));
  return line ? less(numberIn(line.slice(name.length)), used) : Infinity;
}

// The number after the line's key in a memory.stat, or 0.
function statValue(stat, key) {
  const line = stat.split('\n').find((entry) => entry.startsWith(`${key} `));
  const value = line ? numberIn(line.slice(key.length)) : 0;
  return Number.isFinite(value) ? value : 0;
}

// What the control group at folder and each group above it leave: the
// limit less the use beyond the file cache (the key cacheKey of
// memory.stat), which the system gives back when memory is wanted.
function groupLeft(root, folder, limitFile, usageFile, cacheKey) {
  let left = Infinity;
  for (let at = folder; ; at = at.slice(0, at.lastIndexOf('/'))) {
    const limit = numberIn(smallFile(`${root}${at}/${limitFile}`));
    if (limit !== Infinity) {
      const usage = numberIn(smallFile(`${root}${at}/${usageFile}`));
      const used = Number.isFinite(usage) ? usage : 0;
      const cache = statValue(smallFile(`${root}${at}/memory.stat`), cacheKey);
      left = Math.min(left, less(limit, Math.max(used - cache, 0)));
    }
    if (at === '') return left;
  }
}

// Lines of /proc/self/cgroup: "0::/path" for v2, "N:memory:/path" for v1.
function controlGroupsLeft() {
  let left = Infinity;
  for (const line of smallFile('/proc/self/cgroup').split('\n')) {
    const [, controllers, path] = /^[^:]*:([^:]*):(.*)$/.exec(line) ?? [];
    if (path === undefined) continue;
    const folder = path === '/' ? '' : path;
    if (controllers === '') {
      for (const root of ['/sys/fs/cgroup', '/sys/fs/cgroup/unified']) {
        left = Math.min(left, groupLeft(root, folder, 'memory.max', 'memory.current', 'file'));
      }
    } else if (controllers === 'memory') {
      left = Math.min(left, groupLeft('/sys/fs/cgroup/memory', folder,
        'memory.limit_in_bytes', 'memory.usage_in_bytes', 'total_cache'));
    }
  }
  return left;
}

function memoryInfo(info, key) {
  const line = info.split('\n').find((entry) => entry.startsWith(key));
  return line ? numberIn(line.slice(key.length)) * 1024 : Infinity;
}

// The fewest bytes that any of these leaves the process: its address-space
// and data limits less what it uses, each of its control groups' memory
// limit less their use beyond the file cache, and the machine's available
// memory and free swap. What cannot be found out limits nothing.
export function memoryLeftForTheProcess() {
  const page = 4096;
  const fields = smallFile('/proc/self/statm').split(' ').map(numberIn);
  const addressSpace = Number.isFinite(fields[0]) ? fields[0] * page : 0;
  const data = Number.isFinite(fields[5]) ? fields[5] * page : 0;
  const limits = smallFile('/proc/self/limits');
  const info = smallFile('/proc/meminfo');
  const swap = memoryInfo(info, 'SwapFree:');
  const machine = memoryInfo(info, 'MemAvailable:') + (Number.isFinite(swap) ? swap : 0);
  return Math.min(limitLeft(limits, 'Max address space', addressSpace),
    limitLeft(limits, 'Max data size', data), controlGroupsLeft(), machine);
}
