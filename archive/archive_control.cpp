// The archive control's progress reporting, shared by the reader and the writer.
#include "archive/archive_control.h"

namespace tv {

void ArchiveControl::Report(const ProgressEvent& event, const std::string& path, int percent) {
  currentFileName_ = path;
  Raise(event, percent);
}

void ArchiveControl::Raise(const ProgressEvent& event, int percent) {
  if (event) event(percent);
}

}  // namespace tv
