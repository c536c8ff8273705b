// The "pictures" subcommand: every PNG and JPEG of the data tree.
#include <pango/pangocairo.h>

#include <algorithm>

#include "pictures.h"
#include "subcommands.h"

namespace qmgen {

int PicturesMain(int argc, char** argv) {
  RunOptions opt;
  if (!ParseRunOptions(argc, argv, &opt)) return 2;
  PictureContext ctx{opt.contentDir};
  std::vector<Job> jobs;
  AddSpriteJobs(ctx, &jobs);
  AddPanelJobs(ctx, &jobs);
  AddLayerJobs(ctx, &jobs);
  AddUiJobs(ctx, &jobs);
  // Warm the font set up once before the threads start.
  {
    Canvas c(8, 8);
    TextStyle st;
    double w, h;
    MeasureText(c.cr(), "あA", st, &w, &h);
  }
  return RunJobs(opt, std::move(jobs));
}

}  // namespace qmgen
