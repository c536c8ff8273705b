// The "pictures" subcommand: every PNG and JPEG of the data tree.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pictures.h"
#include "subcommands.h"

namespace qmgen {

namespace {

// Every face the art direction names must be installed: pango would quietly
// fall back to another face and the pictures would change with the machine.
bool FacesInstalled() {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoFontFamily** families = nullptr;
  int n = 0;
  pango_font_map_list_families(map, &families, &n);
  bool ok = true;
  const char* wanted[] = {style::FaceJa,        style::FaceJaStory, style::FaceEn,
                          style::FaceEnDisplay, style::FaceEnStory, style::FaceMono};
  for (const char* face : wanted) {
    bool found = false;
    for (int i = 0; i < n && !found; ++i) found = strcmp(pango_font_family_get_name(families[i]), face) == 0;
    if (!found) {
      fprintf(stderr,
              "qmgen pictures: the type face '%s' is not installed (Debian: fonts-noto-core, fonts-noto-cjk, "
              "fonts-dejavu-core)\n",
              face);
      ok = false;
    }
  }
  g_free(families);
  return ok;
}

}  // namespace

int PicturesMain(int argc, char** argv) {
  RunOptions opt;
  if (!ParseRunOptions(argc, argv, &opt)) return 2;
  if (!FacesInstalled()) return 1;
  PictureContext ctx{opt.contentDir};
  std::vector<Job> jobs;
  AddSpriteJobs(ctx, &jobs);
  AddPanelJobs(ctx, &jobs);
  AddLayerJobs(ctx, &jobs);
  AddUiJobs(ctx, &jobs);
  AddHintJobs(ctx, &jobs);
  // Warm the font set up once before the threads start.
  {
    Canvas c(8, 8);
    TextStyle st;
    double w, h;
    MeasureText(c.cr(), "あA", st, &w, &h);
  }
  // A picture whose text overflows a cell fails its job.
  for (Job& job : jobs) {
    auto run = job.run;
    job.run = [run](const std::string& out) {
      TakeTextOverflows();
      bool ok = run(out);
      return TakeTextOverflows() == 0 && ok;
    };
  }
  return RunJobs(opt, std::move(jobs));
}

}  // namespace qmgen
