/*
 * Runs the dialog as a loop: draw the page, read one choice, change the session's settings, save
 * them. The outcome of a choice is kept as a message and appears with the next drawing of the
 * page. Display and language changes pass through applyTheme first, so that drawing already uses
 * them.
 */
#include "app/settings.h"

#include "app/config_file.h"
#include "app/dialog_text.h"
#include "app/header.h"
#include "app/read_line.h"
#include "app/startup.h"
#include "app/thread_setting.h"
#include "base/format.h"
#include "sys/console.h"
#include "sys/sysinfo.h"
#include "ui/color.h"
#include "ui/lang.h"
#include "ui/layout.h"
#include "ui/theme.h"

namespace strelvane::app {
namespace {

constexpr int kSettingLabelWidth = 28;
constexpr int kValueBelow = 7;  // a value under its label on a narrow terminal

// Pads the label to a fixed width so that the values line up; a value that does not fit beside it
// hangs at kValueBelow.
void item(std::string_view key, std::string_view label, std::string_view value) {
  sys::out(hanging(Sprintf("    %s  %s", ui::c(ui::bold, key).c_str(), ui::padR(label, kSettingLabelWidth).c_str()),
                  value, kValueBelow) +
          "\n");
}

void draw(const session& s, const std::string& message) {
  discardTypedAhead();
  sys::out(sys::kClearPage);
  headerRight(s, "", 0);
  sys::out(ui::tx(" settings\n", " 設定\n"));
  sys::out(paragraph(ui::txf("(match length is the same for everyone: %s)", "(対戦の長さは全員同じ: %s)",
                            ui::tx("8 events x 2 runs x 10s, about 3m", "8種目 × 2回 × 10秒、約3分").c_str()),
                    ui::dim) +
          "\n");
  item("1", ui::tx("threads (all-core events)", "全コア種目のスレッド数"),
       ui::txf("now %d (this PC has %d logical CPUs; your side only)",
               "いま %d(このPCは %d 論理コア。自分の側だけ)", s.threadCount(), sys::LogicalCPUs()));
  item("2", ui::tx("display", "表示"),
       ui::tx("now ", "いま ") + (s.cfg.ASCII ? ui::tx("ASCII only (for terminals that misalign symbols)",
                                                       "ASCII だけ(罫線や記号がズレる端末向け)")
                                              : ui::tx("box drawing", "罫線あり")));
  // Taken from the glyph set in use rather than from the saved setting; it keeps Japanese
  // characters out of the language row on an ASCII display.
  const bool asciiGlyphs = ui::glyphs().ascii;
  std::string language = "English";
  if (s.cfg.Lang == "ja") {
    language = asciiGlyphs ? "Japanese (shown in English while the display is ASCII-only)" : "日本語";
  }
  item("3", asciiGlyphs ? "language" : "language / 言語", language);
  sys::out(Sprintf("    %s  %s\n", ui::c(ui::bold, "0").c_str(), ui::tx("back", "戻る").c_str()));
  if (!message.empty()) sys::out("\n" + paragraph(message));
  sys::out("\n" + prompt(ui::tx("number", "番号")));
}

}  // namespace

std::string settings(session& s) {
  std::string message;
  for (;;) {
    draw(s, message);
    const std::string choice = readLine();
    // readLine gives "0" at the end of input, so a closed input leaves the dialog instead of
    // looping forever.
    if (choice.empty() || choice == "0") return "";
    if (choice == "1") {
      message = threadSetting(s);
    } else if (choice == "2") {
      s.cfg.ASCII = !s.cfg.ASCII;
      // Comes before the message, whose text ui::tx picks by the language now in effect.
      applyTheme(s.cfg);
      message = ui::tx("display switched", "表示を切り替えました");
    } else if (choice == "3") {
      // A toggle: whatever is not "ja" becomes "ja".
      s.cfg.Lang = s.cfg.Lang == "ja" ? "en" : "ja";
      applyTheme(s.cfg);
      // With an ASCII display the choice is saved but has no visible effect yet, so the message
      // says what to change, in English.
      message = s.cfg.ASCII && s.cfg.Lang == "ja"
                    ? "Japanese is shown only when the display is not ASCII-only (2)"
                    : ui::tx("language: English", "言語: 日本語");
    } else {
      message = ui::tx("enter 0-3", "0〜3 を入力してください");
      // Nothing changed, so the save below is skipped.
      continue;
    }
    // The error takes the place of the confirmation; the change itself stays in effect for this
    // run.
    if (Error e = saveConfig(s.cfg))
      message = ui::tx("could not save: ", "保存できませんでした: ") + e.text();
  }
}

}  // namespace strelvane::app
