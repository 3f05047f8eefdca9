#pragma once

#include "platform/screencapture/ScreenCapture.h"

namespace platform::screencapture {

// A recording through GStreamer: ximagesrc (a window by id, or a screen's area) with the pointer,
// H.264 by x264, in a QuickTime movie. Bus messages come back to the main thread.
std::unique_ptr<ScreenStream> makeGstScreenStream();

// The pipeline's description for the content, without the file (set on the sink by name).
QString gstPipelineDescription(const PickedContent& content);

}  // namespace platform::screencapture
