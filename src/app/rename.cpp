/*
 * Asks two questions in turn and edits the session's settings in place. Each question drops the
 * keys typed ahead before it is drawn, then reads one line from the shared reader. Each change
 * adds a message, and the list of messages also serves as the record that something changed: when
 * it is empty nothing is saved. One save at the end covers both answers.
 */
#include "app/rename.h"

#include <vector>

#include "app/config_file.h"
#include "app/dialog_text.h"
#include "app/header.h"
#include "app/read_line.h"
#include "base/format.h"
#include "base/text.h"
#include "sys/console.h"
#include "ui/color.h"
#include "ui/display.h"
#include "ui/lang.h"

namespace strelvane::app {
namespace {

// The English message quotes the name with escapes, the Japanese one in
// corner brackets.
std::string quotedMessage(const char* en, const char* ja, const std::string& name) {
  // `ja` is a format with one %s for the name, while `en` is a plain prefix that the quoted name
  // follows.
  return ui::Japanese() ? Sprintf(ja, name.c_str()) : en + Quote(name);
}

// A typed line, trimmed; the end of input reads as Enter alone (keep), never
// as a name.
std::string readAnswer() {
  // Goes to the reader itself because readLine turns the end of input into "0", which would be
  // taken as a name here.
  const std::optional<std::string> line = stdinReader().next();
  return line ? trimSpace(*line) : std::string();
}

}  // namespace

std::string rename(session& s) {
  std::vector<std::string> messages;
  discardTypedAhead();
  sys::out(sys::kClearPage);
  headerRight(s, "", 0);
  sys::out(Sprintf(" %s %s\n", ui::tx("current name:", "いまの名前:").c_str(),
                  ui::c(ui::bold, s.cfg.Name).c_str()));
  sys::out(
      paragraph(ui::tx("(you, shown to your opponent and on the watch page. up to 24 chars. Enter alone "
                       "= keep)",
                       "(あなたの名前。相手の画面と観戦ページに出ます。24文字まで。Enter だけなら変えない)"),
                ui::dim) +
      "\n" + prompt(ui::tx("new name", "新しい名前")));
  const std::string name = cleanName(readAnswer());
  // An answer that cleans to nothing keeps the old name, just as Enter does.
  if (!name.empty() && name != s.cfg.Name) {
    s.cfg.Name = name;
    messages.push_back(quotedMessage("name is now ", "名前を「%s」にしました", name));
  }

  // An absent machine name and an empty one are treated alike from here on.
  const std::string machine = s.cfg.Machine.value_or("");
  const std::string shown = machine.empty() ? ui::c(ui::dim, ui::tx("(none)", "(なし)")) : machine;
  discardTypedAhead();
  sys::out(Sprintf("\n %s %s\n", ui::tx("current machine name:", "いまのマシン名:").c_str(),
                  ui::c(ui::bold, shown).c_str()));
  sys::out(paragraph(ui::tx("(public device name; avoid real names. Changing it creates a separate ranking "
                           "entry. Enter = keep, - = none)",
                           "(公開デバイス名。本名などは避けてください。変更すると順位表では別のデバイスに"
                           "なります。Enter = 変えない、- = なし)"),
                    ui::dim) +
          "\n" + prompt(ui::tx("new device name", "新しいデバイス名")));
  const std::string answer = readAnswer();
  // Tested before any cleaning. It counts as a change even when there was no machine name, so the
  // settings are saved then too.
  if (answer == "-") {
    s.cfg.Machine = "";
    messages.push_back(ui::tx("machine name cleared", "マシン名をなしにしました"));
  } else if (!answer.empty()) {
    const std::string cleaned = cleanName(answer);
    if (cleaned != machine) {
      s.cfg.Machine = cleaned;
      messages.push_back(quotedMessage("machine name is now ", "マシン名を「%s」にしました", cleaned));
    }
  }

  if (messages.empty()) return ui::tx("unchanged", "そのままです");
  // A failed save replaces the messages, but the new values stay in the session for the rest of
  // the run.
  if (Error e = saveConfig(s.cfg)) return ui::tx("could not save: ", "保存できませんでした: ") + e.text();
  std::string joined;
  for (const std::string& m : messages) joined += (joined.empty() ? "" : " / ") + m;
  return joined;
}

}  // namespace strelvane::app
