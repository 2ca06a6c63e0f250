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

// What the control group at folder and each group above it leave.
function groupLeft(root, folder, limitFile, usageFile) {
  let left = Infinity;
  for (let at = folder; ; at = at.slice(0, at.lastIndexOf('/'))) {
    const limit = numberIn(smallFile(`${root}${at}/${limitFile}`));
    if (limit !== Infinity) {
      const used = numberIn(smallFile(`${root}${at}/${usageFile}`));
      left = Math.min(left, less(limit, used === Infinity ? 0 : used));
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
        left = Math.min(left, groupLeft(root, folder, 'memory.max', 'memory.current'));
      }
    } else if (controllers === 'memory') {
      left = Math.min(left, groupLeft('/sys/fs/cgroup/memory', folder,
        'memory.limit_in_bytes', 'memory.usage_in_bytes'));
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
// limit less their use, and the machine's available memory and free swap.
// What cannot be found out limits nothing.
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
