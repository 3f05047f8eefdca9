#include "platform/screencapture/GstScreenStream.h"

#include <QPointer>

#include <gst/gst.h>

namespace platform::screencapture {

namespace {

bool gstStreamInitialised() {
    static const bool ok = gst_init_check(nullptr, nullptr, nullptr);
    return ok;
}

QString gstErrorText(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error) g_error_free(error);
    g_free(debug);
    return text;
}

class GstScreenStream final : public ScreenStream {
public:
    ~GstScreenStream() override { tearDown(); }

    std::optional<QString> start(const PickedContent& content, const QString& file) override {
        if (pipeline_) return QStringLiteral("the stream is already running");
        if (!gstStreamInitialised()) return QStringLiteral("GStreamer is not available");
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(gstPipelineDescription(content).toUtf8().constData(), &error);
        if (error) {
            const QString text = QString::fromUtf8(error->message);
            g_error_free(error);
            if (pipeline) gst_object_unref(pipeline);
            return text;
        }
        if (!pipeline) return QStringLiteral("the pipeline could not be made");
        pipeline_ = pipeline;
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
        g_object_set(sink, "location", file.toLocal8Bit().constData(), nullptr);
        gst_object_unref(sink);

        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, &GstScreenStream::onBusMessage, this, nullptr);
        gst_object_unref(bus);
        if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            tearDown();
            return QStringLiteral("the pipeline did not start");
        }
        return std::nullopt;
    }

    std::optional<QString> stop() override {
        if (!pipeline_ || ended_) return QStringLiteral("no stream is running");
        stopping_ = true;
        if (!gst_element_send_event(pipeline_, gst_event_new_eos()))
            return QStringLiteral("the end of the stream was not taken");
        return std::nullopt;
    }

private:
    // On a streaming thread: only hands the message to the main thread.
    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
        auto* self = static_cast<GstScreenStream*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_EOS:
                QMetaObject::invokeMethod(
                    self, [self] { self->ended(std::nullopt, false); }, Qt::QueuedConnection);
                break;
            case GST_MESSAGE_ERROR: {
                const QString text = gstErrorText(message);
                const bool fromSource =
                    GST_MESSAGE_SRC(message) && g_strcmp0(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)), "source") == 0;
                QMetaObject::invokeMethod(
                    self, [self, text, fromSource] { self->ended(text, fromSource); }, Qt::QueuedConnection);
                break;
            }
            default:
                break;
        }
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    void ended(const std::optional<QString>& error, bool fromSource) {
        if (ended_ || !pipeline_) return;
        if (error && fromSource && !stopping_) {
            // The content went away: close the file with what was recorded so far.
            stopping_ = true;
            emit stoppedWithError(*error);
            if (GstElement* convert = gst_bin_get_by_name(GST_BIN(pipeline_), "convert")) {
                GstPad* pad = gst_element_get_static_pad(convert, "sink");
                gst_pad_send_event(pad, gst_event_new_eos());
                gst_object_unref(pad);
                gst_object_unref(convert);
            }
            return;
        }
        ended_ = true;
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        if (error)
            emit failed(*error);
        else
            emit finished();
    }

    void tearDown() {
        if (!pipeline_) return;
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }

    GstElement* pipeline_ = nullptr;
    bool stopping_ = false;
    bool ended_ = false;
};

}  // namespace

QString gstPipelineDescription(const PickedContent& content) {
    // x264 takes 4:2:0 frames of even sides only.
    const int width = content.area.width() & ~1, height = content.area.height() & ~1;
    QString source;
    if (content.kind == PickedContent::Kind::window)
        source = QStringLiteral("ximagesrc name=source xid=%1 show-pointer=true use-damage=false").arg(content.window);
    else
        source = QStringLiteral(
                     "ximagesrc name=source startx=%1 starty=%2 endx=%3 endy=%4 show-pointer=true "
                     "use-damage=false")
                     .arg(content.area.x())
                     .arg(content.area.y())
                     .arg(content.area.x() + width - 1)
                     .arg(content.area.y() + height - 1);
    return source + QStringLiteral(
                        " ! video/x-raw,framerate=30/1 ! videoconvert name=convert"
                        " ! videocrop right=%1 bottom=%2 ! video/x-raw,format=I420"
                        " ! x264enc speed-preset=veryfast tune=zerolatency"
                        " ! qtmux ! filesink name=sink")
                        .arg(content.kind == PickedContent::Kind::window ? content.area.width() % 2 : 0)
                        .arg(content.kind == PickedContent::Kind::window ? content.area.height() % 2 : 0);
}

std::unique_ptr<ScreenStream> makeGstScreenStream() {
    return std::make_unique<GstScreenStream>();
}

}  // namespace platform::screencapture

#include "moc_ScreenCapture.cpp"
