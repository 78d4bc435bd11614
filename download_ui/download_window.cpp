// Handlers of the download window. Texts written here are the window's own; numbers are
// formatted without the locale so that a decimal comma never appears.
#include "download_ui/download_window.h"

#include <charconv>
#include <cmath>
#include <future>
#include <memory>
#include <set>

#include "download_ui/download_globals.h"
#include "maps/map_catalogue.h"
#include "platform/ui.h"
#include "platform/ui_controls.h"
#include "state/app_state.h"
#include "state/windows.h"

namespace tv {
namespace {

const std::string kBar = "进度条1";
const std::string kStatusBar = "状态条1";
const std::string kTotalSize = "透明标签_总大小";
const std::string kDownloaded = "透明标签_已下载";
const std::string kSpeed = "透明标签_下载速度";

// Tasks whose completion has been shown; UI thread only. The engine's timer may report
// such a task once more while the completion box is open, which would refill the window
// that was just reset for the next download.
std::set<std::int32_t>& FinishedTasks() {
  static std::set<std::int32_t> tasks;
  return tasks;
}

// Halves away from zero, after nudging the magnitude up by 1e-12; written without decimals.
std::string WholeNumberText(double value) {
  long long whole = static_cast<long long>(std::floor(std::fabs(value) + 0.000000000001 + 0.5));
  return std::to_string(value < 0 ? -whole : whole);
}

// Rounded to 6 significant digits, then written plainly (no exponent) without trailing zeros.
std::string FloatText(float value) {
  double v = value;
  if (!std::isfinite(v) || v == 0) return "0";
  char buf[400];
  auto sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 5);
  std::string_view scientific(buf, sci.ptr - buf);
  int exponent = std::stoi(std::string(scientific.substr(scientific.find('e') + 1)));
  double rounded = 0;
  std::from_chars(buf, sci.ptr, rounded);
  auto fixed = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed,
                             exponent < 5 ? 5 - exponent : 0);
  std::string text(buf, fixed.ptr - buf);
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

// The bar's range is 0 to 100; a stray report must not turn into an undefined conversion.
int BarPosition(float percent) {
  if (!(percent > 0)) return 0;
  return percent >= 100 ? 100 : static_cast<int>(percent);
}

void RunCompletionSteps() {
  ui::Controls& ui = ui::TheControls();
  ui.SetPaneText(kDownloadWindow, kStatusBar, 3, "下载已完成");
  ui.SetVisible(kDownloadWindow, {}, false);
  ShowDefaultMap();
  ui.SetPosition(kDownloadWindow, kBar, 0);
  ui.SetCaption(kDownloadWindow, kTotalSize, "0 MB");
  ui.SetCaption(kDownloadWindow, kDownloaded, "0 MB");
  ui.SetCaption(kDownloadWindow, kSpeed, "0/KS");
  ui.SetPaneText(kDownloadWindow, kStatusBar, 1, "KB/S");
  ui.SetPaneText(kDownloadWindow, kStatusBar, 3, "");
  ui::ShowMessage("恭喜您，下载成功 软件界面刷新！", "温馨提示：");
  ui.SetVisible(kMainWindow, {}, true);
}

}  // namespace

void ClickStartDownload() {
  DownloadEngine& engine = TheDownloadEngine();
  engine.BT_初始化(ui::TheControls().GetWindowHandle(kDownloadWindow), OnDownloadProgress,
                   OnDownloadStatus, false);
  DownloadRequest& request = TheDownloadRequest();
  request.url = App().SelectedMap.url;
  request.localPath = PackDir() + App().SelectedMap.zipName;
  request.threadCount = 5;
  request.blockSize = 2048;
  if (const std::int32_t task = engine.BT_Download(request); task > 0) FinishedTasks().erase(task);
}

bool CloseDownloadWindow() {
  ui::TheControls().SetVisible(kMainWindow, {}, true);
  ui::TheControls().SetVisible(kDownloadWindow, {}, false);
  return false;
}

void ShowDownloadProgress(std::int32_t, std::int64_t fileSize, std::int64_t downloaded, float speed,
                          float percent, float totalSpeed) {
  ui::Controls& ui = ui::TheControls();
  ui.SetCaption(kDownloadWindow, kTotalSize, WholeNumberText(fileSize / 1048576.0) + "MB");
  ui.SetCaption(kDownloadWindow, kDownloaded, WholeNumberText(downloaded / 1048576.0) + "MB");
  ui.SetCaption(kDownloadWindow, kSpeed, FloatText(speed) + "KB/S");
  ui.SetPosition(kDownloadWindow, kBar, BarPosition(percent));
  ui.SetPaneText(kDownloadWindow, kStatusBar, 1, FloatText(totalSpeed) + "KB/S");
}

void ShowDownloadStatus(std::int32_t code) {
  const char* text = nullptr;
  switch (static_cast<TaskStatus>(code)) {
    case TaskStatus::Progress:
    case TaskStatus::Downloading:
    case TaskStatus::Continuing:
      text = "正在下载中..";
      break;
    case TaskStatus::Finished:
      RunCompletionSteps();
      return;
    case TaskStatus::Paused:
      text = "下载暂停..";
      break;
    case TaskStatus::Stopped:
      text = "下载停止..";
      break;
    case TaskStatus::SizeUnknown:
      text = "文件大小获取失败";
      break;
    case TaskStatus::Error:
      text = "下载错误";
      break;
    case TaskStatus::Starting:
      text = "下载等待中..";
      break;
    default:
      return;
  }
  ui::TheControls().SetPaneText(kDownloadWindow, kStatusBar, 3, text);
}

void OnDownloadProgress(std::int32_t taskId, std::int64_t fileSize, std::int64_t downloaded,
                        float speed, float percent, float totalSpeed) {
  ui::Post([=] {
    if (!FinishedTasks().contains(taskId))
      ShowDownloadProgress(taskId, fileSize, downloaded, speed, percent, totalSpeed);
  });
}

// The engine's path and message texts are not shown, so nothing of them is kept.
void OnDownloadStatus(std::int32_t taskId, std::int32_t code, const std::string&,
                      const std::string&) {
  if (code != 3) {
    ui::Post([code] { ShowDownloadStatus(code); });
    return;
  }
  if (ui::IsUiThread()) {
    FinishedTasks().insert(taskId);
    ShowDownloadStatus(code);
    return;
  }
  // Completion on a worker: the steps run on the UI thread, and this worker is held
  // until they have finished, message box included.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  ui::TheHost().RunOnUiThread([done, taskId] {
    FinishedTasks().insert(taskId);
    ShowDownloadStatus(3);
    done->set_value();
  });
  finished.wait();
}

}  // namespace tv
