// tavo_demo_pics OUTDIR
// Writes the demo game's pictures: "bg.FBX" (the background in an FBX
// container), "tile.BMP", "mark.BMP", the face picture "face01.FBX" and
// the map screen's panel pictures "mppos000.BMP" and "mppos999.BMP", and the
// story's scenes "bgtitle.FBX", "bgpark.FBX" and "bgroom.FBX".
#include <cstdio>
#include <string>
#include <vector>

#include "support/demo_pictures.h"
#include "support/fbx_writer.h"

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& data) {
  const std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavo_demo_pics OUTDIR\n");
    return 2;
  }
  namespace demo = tavo::support::demo;
  const std::string dir = argv[1];
  const bool ok = Write(dir + "/bg.FBX", tavo::support::FbxCompress(demo::BackgroundBmp(), "BMP")) &&
                  Write(dir + "/tile.BMP", demo::TileBmp()) && Write(dir + "/mark.BMP", demo::MarkBmp()) &&
                  Write(dir + "/face01.FBX", tavo::support::FbxCompress(demo::FaceBmp(), "BMP")) &&
                  Write(dir + "/mppos000.BMP", demo::MapPanelBmp(0)) &&
                  Write(dir + "/mppos999.BMP", demo::MapPanelBmp(999)) &&
                  Write(dir + "/bgtitle.FBX", tavo::support::FbxCompress(demo::SceneBmp(demo::SceneTitle), "BMP")) &&
                  Write(dir + "/bgpark.FBX", tavo::support::FbxCompress(demo::SceneBmp(demo::ScenePark), "BMP")) &&
                  Write(dir + "/bgroom.FBX", tavo::support::FbxCompress(demo::SceneBmp(demo::SceneRoom), "BMP"));
  if (!ok) {
    std::fprintf(stderr, "tavo_demo_pics: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
