/*
 * Asks on the terminal for the public names the settings still lack. The answers gather in a copy
 * of the settings, which replaces the session's only when both names are known and is then saved.
 * If the input ends at a prompt, the function returns an error and the session stays as it was.
 */
#include "app/first_run.h"

#include "app/config_file.h"
#include "app/dialog_text.h"
#include "app/header.h"
#include "app/read_line.h"
#include "base/text.h"
#include "sys/console.h"
#include "ui/color.h"
#include "ui/lang.h"

namespace strelvane::app {
namespace {

// A name typed at a first-run prompt, cleaned; the setup ends when the input
// does, since the names are needed before any connection.
Result<std::string> readName() {
  const std::optional<std::string> line = stdinReader().next();
  if (!line) {
    return Fail(
        ui::tx("setup canceled: enter public names, or use --name and --machine (- means no device name)",
               "初期設定を中止しました。公開名を入力するか、--name と --machine を指定してください(- "
               "はデバイス名なし)。"));
  }
  return cleanName(*line);
}

}  // namespace

Error firstRun(session& s) {
  discardTypedAhead();
  sys::out(sys::kClearPage);
  headerRight(s, "", 0);
  sys::out(paragraph(
      ui::tx("Choose your public names before connecting.", "接続する前に、公開する名前を決めてください。")));
  sys::out(paragraph(ui::tx("Player and device names appear to opponents and on the public website and "
                           "records. Avoid real names or other private information. OS hostnames are "
                           "never filled in automatically.",
                           "プレイヤー名とデバイス名は、相手と公開サイト・記録に表示されます。本名などの個"
                           "人情報は使わないでください。OS のホスト名は自動入力しません。"),
                    ui::dim) +
          "\n");

  // A copy, so that input ending at the second prompt does not leave a half-made choice in the
  // session.
  config cfg = s.cfg;
  if (!cfg.Name.empty()) {
    sys::out(ui::txf(" public player name: %s\n", " 公開プレイヤー名: %s\n", cfg.Name.c_str()));
  } else {
    sys::out(prompt(ui::tx("player name (up to 24 chars; Enter = anonymous)",
                          "プレイヤー名(24文字まで。Enter = anonymous)")));
    Result<std::string> name = readName();
    if (!name) return name.error();
    // The stored name must not be empty: loadConfig treats a record without one as not loaded, and
    // the dialog would come back.
    cfg.Name = name->empty() ? "anonymous" : *name;
  }
  // Tests for absence, not emptiness: an empty machine is a choice already made.
  if (!cfg.Machine) {
    discardTypedAhead();
    sys::out(prompt(ui::tx("device name (e.g. gaming-pc; up to 24 chars; Enter or - = none)",
                          "デバイス名(例: gaming-pc。24文字まで。Enter または - = なし)")));
    Result<std::string> machine = readName();
    if (!machine) return machine.error();
    // "-" and a plain Enter both store an empty string, which records the choice of no device
    // name.
    cfg.Machine = *machine == "-" ? "" : *machine;
  }
  s.cfg = cfg;

  // The session already has the names, so it can go on when only the saving fails.
  if (Error e = saveConfig(s.cfg)) {
    sys::out(paragraph(ui::tx("could not save settings: ", "設定を保存できませんでした: ") + e.text()));
  }
  return {};
}

}  // namespace strelvane::app
