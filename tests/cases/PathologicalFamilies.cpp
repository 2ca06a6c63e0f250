// The families of slow stylesheets. A family's size counts its whole text;
// the parts of a family that are built to a share of the size say so.
#include "PathologicalFamilies.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

std::string Number(std::size_t n) { return std::to_string(n); }

// n zero-padded to eight digits, so that units of one family differ only in
// their digits, never in their length.
std::string Padded(std::size_t n) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%08zu", n);
  return digits;
}

// unit(0), unit(1), ... until the text holds at least size bytes.
template <typename Unit>
std::string Repeat(std::size_t size, Unit unit) {
  std::string text;
  text.reserve(size + 256);
  for (std::size_t i = 0; text.size() < size; ++i) text += unit(i);
  return text;
}

std::string Times(std::size_t n, std::string_view unit) {
  std::string text;
  text.reserve(n * unit.size());
  for (std::size_t i = 0; i < n; ++i) text += unit;
  return text;
}

// One component of a bundle of the kind build tools concatenate: CRLF, a
// comment per component, a nested block, many short declarations.
std::string BundleUnit(std::size_t i) {
  const std::string n = Number(i);
  char colour[16];
  std::snprintf(colour, sizeof colour, "%06zx", (i * 7919) & 0xFFFFFF);
  return "/* component " + n + " */\r\n.c" + n + " > .item:hover, .c" + n +
         " a[href^=\"http\"] {\r\n  color: #" + colour +
         "; background: url(img/" + n + ".png) no-repeat;\r\n" +
         "  margin: 0 auto !important;\r\n}\r\n" +
         "@media (max-width: 640px) { .c" + n + " { display: none; } }\r\n\r\n";
}

std::string NoComments(std::size_t size) {
  return Repeat(size, [](std::size_t) { return "a{b:c}\r\n"; });
}

std::string DistinctComments(std::size_t size) {
  return Repeat(size,
                [](std::size_t i) { return "/* c" + Number(i) + " */a{b:c}"; });
}

std::string RepeatedComment(std::size_t size) {
  return Repeat(size, [](std::size_t) { return "/* same */a{b:c}"; });
}

std::string NestedComments(std::size_t size) {
  return Repeat(size, [](std::size_t i) {
    return "/* a" + Number(i) + " /* b */ x{y:z}";
  });
}

// Each removal joins "/" and "*" into a new opener.
std::string ClosingUp(std::size_t size) {
  return Repeat(
      size, [](std::size_t i) { return "a//*x*/*b" + Number(i) + "*/{p:v}"; });
}

std::string OpenerRuns(std::size_t size) {
  const std::string unit = Times(500, "/*/") + Times(500, "*/*") + "a{b:c}";
  return Repeat(size, [&](std::size_t) { return unit; });
}

// Rules, then a comment left open that swallows the last sixteenth.
std::string UnclosedAtEnd(std::size_t size) {
  return Repeat(size - size / 16, [](std::size_t) { return "a{b:c}"; }) +
         "/* open" + Repeat(size / 16, [](std::size_t) { return "x{y:z}"; });
}

std::string HugeRule(std::size_t size) {
  return std::string(size / 2, 's') + "{b:" + std::string(size / 2, 'v') + "}";
}

std::string ManySelectors(std::size_t size) {
  return Repeat(size,
                [](std::size_t i) { return "h1 > a.l" + Number(i) + ","; }) +
         "{b:c}";
}

std::string ManyDeclarations(std::size_t size) {
  return "a{" + Repeat(size, [](std::size_t) { return "color: red;"; }) + "}";
}

// CRLF between runs of CR and LF: its removal makes the runs meet.
std::string CrLfRuns(std::size_t size) {
  const std::string unit =
      "a{b:" + std::string(300, '\r') + "\r\n" + std::string(300, '\n') + "c}";
  return Repeat(size, [&](std::size_t) { return unit; });
}

std::string RealWorldBundle(std::size_t size) {
  return Repeat(size, BundleUnit);
}

// The bundle included twice after a comment that holds an opener: every
// comment has a copy, and the one-pass removal cannot be used.
std::string BundleIncludedTwice(std::size_t size) {
  const std::string half = Repeat(size / 2, BundleUnit);
  return "/* see /* nested */\r\n" + half + half;
}

// Windows-1252 bytes, which are not UTF-8 and are decoded first.
std::string Windows1252(std::size_t size) {
  return Repeat(size, [](std::size_t) { return "p{content:\"caf\xE9\"}\r\n"; });
}

// An opener inside a comment, and many distinct comments that each have a
// copy far after.
std::string DistinctRepeated(std::size_t size) {
  const std::string half = Repeat(
      size / 2, [](std::size_t i) { return "/*c" + Number(i) + "*/a{b:c}"; });
  return "/*/**/" + half + half;
}

// Copies of earlier comments removed, one per comment, inside a comment that
// holds a crowd of openers: each removal moves all their closers.
std::string CopiedCrowds(std::size_t size) {
  const std::string comments =
      Repeat(size / 4, [](std::size_t i) { return "/*c" + Number(i) + "*/"; });
  return comments + Times(size / 8, "/* a") + comments + "*/a{b:c}";
}

// Crowds of openers whose closers one comment's copies moved, waiting while
// the distinct comments before them go one by one.
std::string WaitingCrowds(std::size_t size) {
  const std::string crowd = Times(40, "/* a") + "/*A*/ x */";
  return "/*A*/" +
         Repeat(size / 2,
                [](std::size_t i) { return "/*c" + Number(i) + "*/"; }) +
         Repeat(size / 2, [&](std::size_t) { return crowd; }) + "p{q:r}";
}

// Crowds of openers, each ending in copies of every 256th comment, so that
// they keep changing while the comments between wait.
std::string HitCrowds(std::size_t size) {
  std::string copies;
  const std::string comments = Repeat(size / 2, [&](std::size_t i) {
    if (i % 256 != 0) return "/*w" + Number(i) + "*/";
    copies += "/*x" + Number(i) + "*/";
    return "/*x" + Number(i) + "*/";
  });
  const std::string crowd = Times(512, "/* a") + copies + " end */";
  return comments + Times(size / 2 / crowd.size() + 1, crowd) + "p{q:r}";
}

// Each removal moves the closer of one more crowd of openers onto the next,
// so the stretch that loses its closer keeps growing.
std::string JoiningCrowds(std::size_t size) {
  std::string comments, crowds;
  for (std::size_t i = 0; crowds.size() < size / 2; ++i) {
    const std::string comment = "/*y" + Number(i) + "*/";
    comments += comment;
    crowds += Times(40, "/* a") + comment;
  }
  return comments + crowds + " end */p{q:r}";
}

// Generations of distinct comments that end like many crowds of openers but
// differ further in, each generation closed by the comment that the crowds
// end in, so the crowds keep changing while they are looked in. With
// distinct fronts every crowd is also a comment of its own.
std::string AlikeCrowds(std::size_t size, bool distinctFronts) {
  const std::size_t m = std::max<std::size_t>(
      8, static_cast<std::size_t>(std::sqrt(static_cast<double>(size) / 40)));
  std::vector<std::string> ends;
  for (std::size_t g = 0; g <= m; ++g) ends.push_back("/*y" + Number(g) + "*/");
  std::string text;
  for (std::size_t g = 0; g < m; ++g) {
    for (std::size_t k = 0; k + 2 < m; ++k) {
      text += "/* b" + Padded(g * m + k) + "/* a" + ends[g];
    }
    text += ends[g];
  }
  std::string tail;
  for (const std::string& end : ends) tail += end;
  tail += " end */";
  const std::string crowd = Times(m, "/* a") + tail;
  for (std::size_t r = 0; text.size() < size; ++r) {
    if (distinctFronts) text += "/* c" + Padded(r);
    text += crowd;
  }
  return text + "p{q:r}";
}

// A few like crowds as long as there are generations: each generation moves
// every crowd's closer on, and the next search puts them back in the order,
// where two of them agree through every member. What the order keeps of
// what its comparisons found alike is what keeps this from growing with the
// square: of texts compared where members are short, as in
// alike-long-crowds, and of keys read one by one where members are long
// against their depths, as in alike-long-members. With kinds above 1 the
// crowds' first members differ in kinds many ways, each shared by
// neighbouring crowds, so that two crowds agree through every member but
// their first one, and each crowd agrees further with the one that shares
// its first member than with any other.
std::string AlikeCrowdsOf(std::size_t size, const std::string& member,
                          std::size_t kinds = 1) {
  constexpr std::size_t kCrowds = 8;
  const std::size_t m = std::max<std::size_t>(
      8, size / ((member.size() + 9) * kCrowds + member.size() + 30));
  std::vector<std::string> ends;
  for (std::size_t g = 0; g <= m; ++g) ends.push_back("/*y" + Number(g) + "*/");
  std::string text;
  for (std::size_t g = 0; g < m; ++g) {
    text += "/* b" + Padded(g) + member + ends[g] + ends[g];
  }
  std::string tail;
  for (const std::string& end : ends) tail += end;
  tail += " end */";
  for (std::size_t c = 0; c < kCrowds; ++c) {
    std::string first = member;
    if (kinds > 1) first.back() = static_cast<char>('b' + c * kinds / kCrowds);
    text += first + Times(m - 1, member) + tail;
  }
  return text + "p{q:r}";
}

std::string AlikeLongCrowds(std::size_t size) {
  return AlikeCrowdsOf(size, "/* a");
}

std::string AlikeLongMembers(std::size_t size) {
  return AlikeCrowdsOf(size, "/* " + std::string(20, 'a'));
}

// alike-long-crowds in four pairs of crowds, the pairs' first members
// different: what the order keeps of a run's stretches names one other run,
// the one it agrees with furthest, its pair, so what two crowds of different
// pairs agree through is compared again at every generation, and the cost
// grows with the square of the size. With members of 23 characters, whose
// keys the order reads one by one, it passes the limit at 1 MB, so that
// shape has no row yet. Found against the order of the shared runs.
std::string AlikeCrowdsInPairs(std::size_t size) {
  return AlikeCrowdsOf(size, "/* a", 4);
}

// Like crowds whose shared runs take in, at every generation, the 32
// openers that follow each of them up to the next comment the crowds end in
// (as many as make a shared run by themselves): a join behind the run's
// last member, after which the order knows nothing of the run's stretches,
// though the crowds still agree through every member. Found against the
// order of the shared runs.
std::string AppendingCrowds(std::size_t size) {
  constexpr std::size_t kCrowds = 8;
  constexpr std::size_t kTakenIn = 32;
  const std::string member = "/* a";
  const std::size_t generations = std::max<std::size_t>(
      8, size / ((kTakenIn * member.size() + 12) * kCrowds +
                 (kTakenIn + 1) * member.size() + 38));
  std::string text;
  for (std::size_t g = 0; g < generations; ++g) {
    const std::string end = "/*y" + Number(g) + "*/";
    text += "/* b" + Padded(g) + Times(kTakenIn + 1, member) + end + end;
  }
  std::string crowd = Times(kTakenIn, member) + "/*y0*/";
  for (std::size_t g = 1; g <= generations; ++g) {
    crowd += Times(kTakenIn, member) + "/*y" + Number(g) + "*/";
  }
  crowd += " end */";
  return text + Times(kCrowds, crowd) + "p{q:r}";
}

// Crowds whose first openers differ and whose others are alike, and longer
// runs that end like the others of every crowd, one for each length: each
// crowd's comment is the first in its turn, and the search for its copies
// compares the runs that end like its first openers at every length, by
// depths as many as the length. What a run learns of one crowd's openers
// serves for the next crowd's, the first members of a run known alike with
// the same one. Found against the order of the shared runs.
std::string OpenersAlike(std::size_t size) {
  const std::string piece = "/*w*/";
  const std::size_t unit = 4 + piece.size();
  const auto length = std::max<std::size_t>(
      40,
      static_cast<std::size_t>(std::sqrt(static_cast<double>(size) * 0.5 /
                                         (1.5 * static_cast<double>(unit)))));
  const std::size_t crowds =
      std::max<std::size_t>(1, size / 2 / (unit * length + 12));
  const std::string member = "/* a" + piece;
  std::string text = piece;
  for (std::size_t l = 2; l <= length; ++l) text += "/*z" + Padded(l) + "*/";
  for (std::size_t p = 1; p <= crowds; ++p) {
    text += "/* P" + Padded(p) + Times(length - 1, member) + "*/";
  }
  for (std::size_t l = 2; l <= length; ++l) {
    text += Times(length, member) + "/*z" + Padded(l) + "*/" +
            Times(length - l, member) + "*/";
  }
  return text + " x{y:z}";
}

// Copies that end in "/*/" right before a crowd of openers, so that removing
// one takes a member out of the crowd's run from the middle, alternating
// with copies that move the crowd's closer on. Each of the k rounds removes
// "/*c" + t(i) + "*/", whose copy is the crowd's last opener and the closer
// after it, then "/*" + d(i) + "/*/", whose copy ends where the crowd starts.
// What is left of the crowd closes at the end, before the one rule.
std::string DissolvingRuns(std::size_t size) {
  const std::size_t k = std::max<std::size_t>(1, size / 59);
  std::string front, dyings, tail;
  for (std::size_t i = 1; i <= k; ++i) {
    const std::string n = Padded(i);
    front.append("/*ct").append(n).append("*/ /*d").append(n).append("/*/ ");
    dyings.append("/*d").append(Padded(k + 1 - i)).append("/*/");
    tail.append("t").append(n).append("*/");
  }
  return front + dyings + "*a" + Times(k + 40, "/*c") + tail + " end */x{y:z}";
}

// Comments removed from the last one back, each copy ending with the "/" of
// the opener after it, so that each removal leaves "* a" before what the
// removals before it left: the openers before a copy find their new closer
// after an ever longer text without openers. Found by fuzz/slow-search.
std::string GrowingRemnants(std::size_t size) {
  const std::size_t k = std::max<std::size_t>(1, size / 29);
  std::string comments, units;
  for (std::size_t i = k; i >= 1; --i) {
    comments.append("/*c").append(Padded(i)).append("*/");
  }
  for (std::size_t i = 1; i <= k; ++i) {
    units.append("/* a/*c").append(Padded(i)).append("*");
  }
  return comments + units + "/ x */p{q:r}";
}

// Groups of 40 openers that share a closer, each group closed by a comment
// whose first copy stands in front, the comments removed from the last one
// back, so that every group's openers find their next closer in the group
// after it; at the end every opener left is the first comment's, and the
// shared runs end like it. Found by fuzz/slow-search.
std::string DescendingJoins(std::size_t size) {
  const std::size_t k = std::max<std::size_t>(1, size / 186);
  std::string comments, groups;
  for (std::size_t i = k; i >= 1; --i) {
    comments.append("/*y").append(Padded(i)).append("*/");
  }
  for (std::size_t i = 1; i <= k; ++i) {
    groups.append(Times(40, "/* a"))
        .append("/*y")
        .append(Padded(i))
        .append("*/");
  }
  return comments + groups + " end */p{q:r}";
}

// The groups of descending-joins twice over, and no comment after them: in
// the last passes the comment holds the openers of every group of the first
// half, and the shared runs of the second half end like it, with the same
// long texts, which the order of the runs compared in full with each.
// Found by fuzz/slow-search.
std::string DescendingJoinsTwice(std::size_t size) {
  const std::size_t k = std::max<std::size_t>(1, size / 362);
  std::string comments, groups;
  for (std::size_t i = k; i >= 1; --i) {
    comments.append("/*y").append(Padded(i)).append("*/");
  }
  for (std::size_t i = 1; i <= k + 36; ++i) {
    groups.append(Times(40, "/* a"))
        .append("/*y")
        .append(Padded(i))
        .append("*/");
  }
  return comments + groups + groups;
}

// The shape of dissolving-runs with "/" in place of the openers that share
// a closer: every removal before the slashes joins a "/" and a "*" into a
// new opener right before them, whose closer lies after them, so the
// openers there ask for their next closer from alternating places in front
// of that long text. Found by fuzz/slow-search (seed 1798214753).
std::string SlashesAfterJoins(std::size_t size) {
  const std::size_t k = std::max<std::size_t>(1, size / 57);
  std::string front, dyings, tail;
  for (std::size_t i = 1; i <= k; ++i) {
    const std::string n = Padded(i);
    front.append("/*ct").append(n).append("*/ /*d").append(n).append("/*/ ");
    dyings.append("/*d").append(Padded(k + 1 - i)).append("/*/");
    tail.append("t").append(n).append("*/\n");
  }
  return front + dyings + "*a" + std::string(k + 40, '/') + tail +
         " end */x{/*/y:z}";
}

// Openers "/*/" that each close the one before, then crowds of openers
// that share no closer, then openers "/*/" again: every opener is removed
// or left unclosed, and what it costs per byte steps up once between 2 and
// 4 MB and stays. Found by fuzz/slow-search.
std::string SlashOpenerCrowds(std::size_t size) {
  const std::size_t k = std::max<std::size_t>(1, size / 104);
  return Times(k + 59, " /*/") + Times(k, Times(24, "/* a")) + Times(k, " /*/");
}

// A row of openers "/*/" that hold the counter, whose own "*/" closes none
// of them, before the comments of descending-joins, and the row again before
// its groups. Found by fuzz/slow-search, its time per MB growing 1.6 times
// from 1 to 4 MB on a loaded machine, its instructions per MB not.
std::string SlashRowsBeforeJoins(std::size_t size) {
  const std::size_t k = std::max<std::size_t>(1, size / 212);
  std::string rows, comments, groups;
  for (std::size_t i = 1; i <= k; ++i) {
    rows.append("/*/").append(Padded(i)).append("*y");
    comments.append("/*y").append(Padded(k + 1 - i)).append("*/");
    groups.append(Times(40, "/* a"))
        .append("/*y")
        .append(Padded(i))
        .append("*/");
  }
  return rows + comments + rows + groups;
}

const PathologicalFamily kFamilies[] = {
    {"no-comments", NoComments},
    {"distinct-comments", DistinctComments},
    {"repeated-comment", RepeatedComment},
    {"nested-comments", NestedComments},
    {"closing-up", ClosingUp},
    {"opener-runs", OpenerRuns},
    {"unclosed-at-end", UnclosedAtEnd},
    {"huge-rule", HugeRule},
    {"many-selectors", ManySelectors},
    {"many-declarations", ManyDeclarations},
    {"cr-lf-runs", CrLfRuns},
    {"real-world-bundle", RealWorldBundle},
    {"distinct-repeated", DistinctRepeated},
    {"copied-crowds", CopiedCrowds},
    {"waiting-crowds", WaitingCrowds},
    {"hit-crowds", HitCrowds},
    {"joining-crowds", JoiningCrowds},
    {"alike-crowds", [](std::size_t size) { return AlikeCrowds(size, false); }},
    {"alike-fronts", [](std::size_t size) { return AlikeCrowds(size, true); }},
    {"alike-long-crowds", AlikeLongCrowds},
    {"alike-long-members", AlikeLongMembers},
    {"alike-crowds-in-pairs", AlikeCrowdsInPairs},
    {"appending-crowds", AppendingCrowds},
    {"openers-alike", OpenersAlike},
    {"dissolving-runs", DissolvingRuns},
    {"growing-remnants", GrowingRemnants},
    {"descending-joins", DescendingJoins},
    {"descending-joins-twice", DescendingJoinsTwice},
    {"slashes-after-joins", SlashesAfterJoins},
    {"slash-opener-crowds", SlashOpenerCrowds},
    {"slash-rows-before-joins", SlashRowsBeforeJoins},
    {"bundle-twice", BundleIncludedTwice},
    {"windows-1252", Windows1252},
};

}  // namespace

std::span<const PathologicalFamily> PathologicalFamilies() { return kFamilies; }

const PathologicalFamily* FindPathologicalFamily(std::string_view name) {
  for (const PathologicalFamily& family : kFamilies) {
    if (family.name == name) return &family;
  }
  return nullptr;
}

std::string GenerateFamily(std::string_view name, std::size_t size) {
  const PathologicalFamily* family = FindPathologicalFamily(name);
  if (family == nullptr) {
    throw std::invalid_argument("no family called " + std::string(name));
  }
  return family->generate(size);
}
