// tavo_pack [--dir TEXT] [--scramble] OUT.fpk FILE...
// Packs files into an FPK archive; each entry is named by the file's name.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/fpk_builder.h"

int main(int argc, char** argv) {
  std::string dirText, out;
  bool scramble = false;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // When --dir is the last argument it has no value, so it falls through to the check for a
    // leading dash and ends with the usage text.
    if (a == "--dir" && i + 1 < argc) {
      dirText = argv[++i];
    } else if (a == "--scramble") {
      scramble = true;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "usage: tavo_pack [--dir TEXT] [--scramble] OUT.fpk FILE...\n");
      return 2;
    } else if (out.empty()) {
      // The first plain argument is the archive and later ones are inputs. Options may stand
      // anywhere, since packing starts only after all arguments are read, and --scramble applies
      // to every file.
      out = a;
    } else {
      inputs.push_back(a);
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: tavo_pack [--dir TEXT] [--scramble] OUT.fpk FILE...\n");
    return 2;
  }
  tavo::support::FpkBuilder fpk(dirText);
  for (const std::string& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "tavo_pack: cannot read %s\n", path.c_str());
      return 1;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!fpk.Add(name, data, scramble)) {
      std::fprintf(stderr, "tavo_pack: %s: entry names have at most 12 bytes\n", name.c_str());
      return 1;
    }
  }
  // Written under a temporary name and then renamed, so a failed write does not leave a partial
  // archive under the final name.
  std::string tmp = out + ".tmp";
  if (!fpk.WriteTo(tmp) || std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "tavo_pack: cannot write %s\n", out.c_str());
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
