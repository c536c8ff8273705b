// Small pictures that tell the player something in passing: the novel
// scenes' hold-to-skip plate, the result screen's line for the game just
// played, and the web page's notice about sound.
#include "pictures.h"
#include "text_source.h"

namespace qmgen {
namespace {

TextStyle Line(char lang, double size) {
  TextStyle st;
  st.face = lang == 'j' ? style::FaceJa : style::FaceEn;
  st.size = size;
  st.weight = lang == 'j' ? 700 : 600;
  st.outlineWidth = 2;
  st.shadow = false;
  return st;
}

Job StringsPicture(const std::string& name, const std::string& contentDir, const std::string& stringsFile,
                   const std::string& output, std::function<bool(const Strings&, const std::string& path)> draw) {
  Job j;
  j.name = name;
  j.outputs = {output};
  j.sources = {stringsFile};
  j.run = [contentDir, stringsFile, output, draw](const std::string& out) {
    Strings s;
    if (!s.Load(contentDir, stringsFile)) return false;
    const bool ok = draw(s, out + "/" + output);
    return ok && s.ok();
  };
  return j;
}

// novel/skip.png: one 220 x 44 plate per language (first at y 0, second at
// y 44): the words over an empty track whose inside, (12, 31) to (208, 39),
// the scene fills as Ok is held.
bool SkipPlate(const Strings& s, const std::string& path) {
  Canvas c(220, 88);
  cairo_t* cr = c.cr();
  const char langs[2] = {'j', 'e'};
  for (int li = 0; li < 2; ++li) {
    const double y = 44.0 * li;
    RoundRect(cr, 1, y + 1, 218, 42, 8);
    SetColor(cr, pal::Night, 0.78);
    cairo_fill_preserve(cr);
    SetColor(cr, pal::Cream, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    TextStyle st = Line(langs[li], type::PageHint.For(langs[li]));
    st.fill = pal::Cream;
    DrawText(cr, s.Get("hold", langs[li]), 6, y + 3, 208, 26, st);
    // The track: a dark groove with a thin rim, 2 pixels outside the fill.
    RoundRect(cr, 10, y + 29, 200, 12, 4);
    SetColor(cr, pal::Ink, 0.9);
    cairo_fill_preserve(cr);
    SetColor(cr, pal::AmberLight, 0.7);
    cairo_stroke(cr);
  }
  return SavePng(c, path);
}

// The stage codes of the result line, in the order of their cells.
const char* const ResultStages[] = {"s", "r", "g", "b", "y", "x", "l", "e", "z", "end"};
constexpr int ResultStageCount = sizeof ResultStages / sizeof ResultStages[0];

// score/result.png: the label before the game's score, 210 x 26, right
// aligned (first language at (0, 0), second at (0, 26)); then for each
// stage of ResultStages, k from 0, the words of where the game got to,
// 170 x 26, left aligned, the first language at (0, 52 + 52k) and the
// second at (0, 78 + 52k).
bool ResultLine(const Strings& s, const std::string& path) {
  Canvas c(210, 52 + 52 * ResultStageCount);
  cairo_t* cr = c.cr();
  const char langs[2] = {'j', 'e'};
  for (int li = 0; li < 2; ++li) {
    const char L = langs[li];
    TextStyle label = Line(L, type::MenuRow.For(L));
    label.fill = pal::AmberLight;
    label.align = Align::Right;
    DrawText(cr, s.Get("score", L), 0, 26.0 * li, 210, 26, label);
    TextStyle where = Line(L, type::MenuRow.For(L));
    where.fill = pal::Cream;
    where.align = Align::Left;
    for (int k = 0; k < ResultStageCount; ++k)
      DrawText(cr, s.Get(std::string("stage.") + ResultStages[k], L), 0, 52.0 + 52 * k + 26 * li, 170, 26, where);
  }
  return SavePng(c, path);
}

// page/sound.png: the web page's notice, both languages on one plate
// (the page shows it before and after the language is chosen).
bool SoundNotice(const Strings& s, const std::string& path) {
  Canvas c(400, 64);
  cairo_t* cr = c.cr();
  RoundRect(cr, 1, 1, 398, 62, 10);
  SetColor(cr, pal::Night, 0.9);
  cairo_fill_preserve(cr);
  SetColor(cr, pal::AmberLight, 0.8);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  TextStyle j = Line('j', type::PageHint.ja);
  j.fill = pal::Cream;
  DrawText(cr, s.Get("sound", 'j'), 8, 4, 384, 28, j);
  TextStyle e = Line('e', type::MenuRow.en);
  e.fill = pal::AmberLight;
  DrawText(cr, s.Get("sound", 'e'), 8, 32, 384, 28, e);
  return SavePng(c, path);
}

}  // namespace

void AddHintJobs(const PictureContext& ctx, std::vector<Job>* jobs) {
  const std::string cd = ctx.contentDir;
  jobs->push_back(StringsPicture("pic-novel-skip", cd, "strings/skip.txt", "novel/skip.png", SkipPlate));
  jobs->push_back(StringsPicture("pic-result-line", cd, "strings/result.txt", "score/result.png", ResultLine));
  jobs->push_back(StringsPicture("pic-page-sound", cd, "strings/page.txt", "page/sound.png", SoundNotice));
}

}  // namespace qmgen
