#include "platform/audio/AudioSystem.h"
#include "platform/audio/CaptureClients.h"

#include <pulse/pulseaudio.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>

Q_LOGGING_CATEGORY(lcPulse, "com.corvella.PulseAudio")

namespace platform::audio {

std::optional<DeviceInfo> findDevice(const std::vector<DeviceInfo>& devices, const QString& name) {
    for (const auto& d : devices)
        if (d.name == name) return d;
    return std::nullopt;
}

namespace {

QString prop(pa_proplist* list, const char* key) {
    const char* v = list ? pa_proplist_gets(list, key) : nullptr;
    return v ? QString::fromUtf8(v) : QString();
}

float toUnit(pa_volume_t v) {
    return float(double(v) / double(PA_VOLUME_NORM));
}

pa_volume_t fromUnit(float v) {
    // Above 1 is a boosted level the user chose; it must come back as it was.
    v = std::clamp(v, 0.0f, float(double(PA_VOLUME_MAX) / double(PA_VOLUME_NORM)));
    return pa_volume_t(double(v) * double(PA_VOLUME_NORM) + 0.5);
}

template <typename Info>
DeviceInfo describe(const Info* i, bool hasVolume = true) {
    DeviceInfo d;
    d.index = i->index;
    d.name = QString::fromUtf8(i->name);
    d.description = QString::fromUtf8(i->description ? i->description : i->name);
    d.bus = prop(i->proplist, PA_PROP_DEVICE_BUS);
    d.formFactor = prop(i->proplist, PA_PROP_DEVICE_FORM_FACTOR);
    d.deviceClass = prop(i->proplist, PA_PROP_DEVICE_CLASS);
    d.driver = QString::fromUtf8(i->driver ? i->driver : "");
    d.format = {double(i->sample_spec.rate), i->sample_spec.channels};
    if (hasVolume && i->volume.channels > 0) {
        d.volume = toUnit(pa_cvolume_max(&i->volume));
        for (int c = 0; c < i->volume.channels; ++c) d.channelVolumes.push_back(toUnit(i->volume.values[c]));
    }
    d.muted = i->mute != 0;
    return d;
}

class PulseAudioSystem;

// One stream of either direction: connecting, waiting until it is ready, stopping and the failure
// report are shared; the direction only picks the data callback and the connect call.
template <typename Interface, typename Callbacks>
class PulseStream : public Interface {
public:
    PulseStream(pa_threaded_mainloop* loop, AudioFormat format, Callbacks callbacks)
        : loop_(loop), format_(format), callbacks_(std::move(callbacks)) {}

    void stop() override {
        pa_threaded_mainloop_lock(loop_);
        running_ = false;
        if (stream_) {
            pa_stream_disconnect(stream_);
            detachLocked();
        }
        pa_threaded_mainloop_unlock(loop_);
    }

    bool isRunning() const override { return running_; }
    AudioFormat format() const override { return format_; }

protected:
    // `attach` installs the data callback; `start` connects the stream to the named device or the default.
    bool connectStream(pa_context* context, const char* name, pa_proplist* props, QString* error,
                       const std::function<void(pa_stream*)>& attach,
                       const std::function<int(pa_stream*, const char*, pa_stream_flags_t)>& start,
                       const std::optional<QString>& device) {
        pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32NE, std::uint32_t(format_.sampleRate),
                                  std::uint8_t(format_.channelCount)};
        if (!pa_sample_spec_valid(&sampleSpec)) {
            if (error) *error = QStringLiteral("invalid sample format");
            return false;
        }
        pa_threaded_mainloop_lock(loop_);
        stream_ = props ? pa_stream_new_with_proplist(context, name, &sampleSpec, nullptr, props)
                        : pa_stream_new(context, name, &sampleSpec, nullptr);
        if (!stream_) {
            if (error) *error = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
            pa_threaded_mainloop_unlock(loop_);
            return false;
        }
        pa_stream_set_state_callback(stream_, &PulseStream::stateCallback, this);
        attach(stream_);
        // A stream pinned to a device ends with it instead of wandering to another one.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | (device ? PA_STREAM_DONT_MOVE : 0));
        const QByteArray dev = device ? device->toUtf8() : QByteArray();
        if (start(stream_, device ? dev.constData() : nullptr, flags) < 0) {
            if (error) *error = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
            detachLocked();
            pa_threaded_mainloop_unlock(loop_);
            return false;
        }
        for (;;) {
            const auto state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state)) {
                if (error) *error = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
                detachLocked();
                pa_threaded_mainloop_unlock(loop_);
                return false;
            }
            pa_threaded_mainloop_wait(loop_);
        }
        running_ = true;
        pa_threaded_mainloop_unlock(loop_);
        return true;
    }

    pa_threaded_mainloop* loop_;
    pa_stream* stream_ = nullptr;
    AudioFormat format_;
    Callbacks callbacks_;
    std::atomic<bool> running_{false};

private:
    void detachLocked() {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    static void stateCallback(pa_stream* s, void* self) {
        auto* me = static_cast<PulseStream*>(self);
        const auto state = pa_stream_get_state(s);
        if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && me->running_.exchange(false)) {
            if (me->callbacks_.onFailed) me->callbacks_.onFailed();
        }
        pa_threaded_mainloop_signal(me->loop_, 0);
    }
};

class PulseRecordStream final : public PulseStream<RecordStream, RecordCallbacks> {
public:
    using PulseStream::PulseStream;
    ~PulseRecordStream() override { stop(); }

    bool connect(pa_context* context, const std::optional<QString>& source, QString* error) {
        pa_buffer_attr attr;
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = std::uint32_t(-1);
        attr.prebuf = std::uint32_t(-1);
        attr.minreq = std::uint32_t(-1);
        attr.fragsize = std::uint32_t(1024 * sizeof(float) * format_.channelCount);
        return connectStream(
            context, "Dictation", nullptr, error,
            [this](pa_stream* s) { pa_stream_set_read_callback(s, &PulseRecordStream::readCallback, this); },
            [&attr](pa_stream* s, const char* dev, pa_stream_flags_t flags) {
                return pa_stream_connect_record(s, dev, &attr, flags);
            },
            source);
    }

private:
    static void readCallback(pa_stream* s, std::size_t, void* self) {
        auto* me = static_cast<PulseRecordStream*>(self);
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_readable_size(s) > 0) {
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
            const std::size_t frameBytes = sizeof(float) * me->format_.channelCount;
            // A hole (data null) carries no samples; skip it.
            if (data && me->callbacks_.onData && frameBytes)
                me->callbacks_.onData(static_cast<const float*>(data), bytes / frameBytes, me->format_);
            pa_stream_drop(s);
        }
    }
};

class PulsePlaybackStream final : public PulseStream<PlaybackStream, PlaybackCallbacks> {
public:
    using PulseStream::PulseStream;
    ~PulsePlaybackStream() override { stop(); }

    bool connect(pa_context* context, const std::optional<QString>& sink, QString* error) {
        const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32NE, std::uint32_t(format_.sampleRate),
                                        std::uint8_t(format_.channelCount)};
        // About 40 ms ahead: short enough that a click sounds with the click.
        pa_buffer_attr attr;
        attr.maxlength = std::uint32_t(-1);
        attr.tlength =
            pa_sample_spec_valid(&sampleSpec) ? std::uint32_t(pa_usec_to_bytes(40000, &sampleSpec)) : std::uint32_t(-1);
        attr.prebuf = std::uint32_t(-1);
        attr.minreq = std::uint32_t(-1);
        attr.fragsize = std::uint32_t(-1);
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
        const bool ok = connectStream(
            context, "Interface sounds", props, error,
            [this](pa_stream* s) { pa_stream_set_write_callback(s, &PulsePlaybackStream::writeCallback, this); },
            [&attr](pa_stream* s, const char* dev, pa_stream_flags_t flags) {
                return pa_stream_connect_playback(s, dev, &attr, flags, nullptr, nullptr);
            },
            sink);
        pa_proplist_free(props);
        return ok;
    }

private:
    static void writeCallback(pa_stream* s, std::size_t bytes, void* self) {
        auto* me = static_cast<PulsePlaybackStream*>(self);
        const std::size_t frameBytes = sizeof(float) * me->format_.channelCount;
        while (bytes >= frameBytes && frameBytes) {
            void* data = nullptr;
            std::size_t size = bytes;
            if (pa_stream_begin_write(s, &data, &size) < 0 || !data || size < frameBytes) return;
            const std::size_t frames = size / frameBytes;
            auto* out = static_cast<float*>(data);
            std::fill(out, out + frames * me->format_.channelCount, 0.0f);
            if (me->callbacks_.onFill) me->callbacks_.onFill(out, frames, me->format_);
            pa_stream_write(s, data, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
            bytes -= std::min(bytes, frames * frameBytes);
        }
    }
};

class PulseAudioSystem final : public AudioSystem,
                               public CaptureClientList,
                               public std::enable_shared_from_this<PulseAudioSystem> {
public:
    PulseAudioSystem() {
        loop_ = pa_threaded_mainloop_new();
        pa_threaded_mainloop_set_name(loop_, "pulse-client");
        pa_threaded_mainloop_start(loop_);
    }

    ~PulseAudioSystem() override {
        pa_threaded_mainloop_stop(loop_);
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_free(loop_);
    }

    std::vector<DeviceInfo> sources() override {
        std::vector<DeviceInfo> out;
        Pending<std::vector<DeviceInfo>> pending{loop_, &out};
        run([&](pa_context* c) {
            return pa_context_get_source_info_list(
                c,
                [](pa_context*, const pa_source_info* i, int eol, void* ud) {
                    auto* self = static_cast<Pending<std::vector<DeviceInfo>>*>(ud);
                    if (eol == 0 && i && i->monitor_of_sink == PA_INVALID_INDEX) {
                        auto d = describe(i);
                        d.running = i->state == PA_SOURCE_RUNNING;
                        self->value->push_back(std::move(d));
                    }
                    if (eol != 0) self->done(self->loop);
                },
                &pending);
        });
        return out;
    }

    std::vector<DeviceInfo> sinks() override {
        std::vector<DeviceInfo> out;
        Pending<std::vector<DeviceInfo>> pending{loop_, &out};
        run([&](pa_context* c) {
            return pa_context_get_sink_info_list(
                c,
                [](pa_context*, const pa_sink_info* i, int eol, void* ud) {
                    auto* self = static_cast<Pending<std::vector<DeviceInfo>>*>(ud);
                    if (eol == 0 && i) {
                        auto d = describe(i);
                        d.running = i->state == PA_SINK_RUNNING;
                        self->value->push_back(std::move(d));
                    }
                    if (eol != 0) self->done(self->loop);
                },
                &pending);
        });
        return out;
    }

    std::optional<QString> defaultSourceName() override { return serverDefault(true); }
    std::optional<QString> defaultSinkName() override { return serverDefault(false); }

    bool setSinkVolume(const QString& sink, int element, float value) override {
        auto device = findDevice(sinks(), sink);
        if (!device || device->channelVolumes.empty()) return false;
        pa_cvolume cv;
        pa_cvolume_init(&cv);
        cv.channels = std::uint8_t(device->channelVolumes.size());
        for (std::size_t c = 0; c < device->channelVolumes.size(); ++c)
            cv.values[c] = fromUnit(device->channelVolumes[c]);
        if (element == 0) {
            // Silence keeps no balance, so the balance silenced by us is remembered for the way back.
            std::lock_guard guard(balanceMutex_);
            if (pa_cvolume_max(&cv) == PA_VOLUME_MUTED) {
                const auto it = silencedBalance_.find(sink);
                if (it != silencedBalance_.end() && it->second.channels == cv.channels) {
                    cv = it->second;
                    pa_cvolume_scale(&cv, fromUnit(value));
                } else {
                    pa_cvolume_set(&cv, cv.channels, fromUnit(value));
                }
                if (fromUnit(value) != PA_VOLUME_MUTED) silencedBalance_.erase(sink);
            } else {
                if (fromUnit(value) == PA_VOLUME_MUTED) silencedBalance_[sink] = cv;
                pa_cvolume_scale(&cv, fromUnit(value));
            }
        } else if (element >= 1 && element <= cv.channels) {
            cv.values[element - 1] = fromUnit(value);
        } else {
            return false;
        }
        const QByteArray name = sink.toUtf8();
        bool ok = false;
        Pending<bool> pending{loop_, &ok};
        run([&](pa_context* c) {
            return pa_context_set_sink_volume_by_name(c, name.constData(), &cv, &successCallback, &pending);
        });
        return ok;
    }

    bool setSinkMute(const QString& sink, bool mute) override {
        const QByteArray name = sink.toUtf8();
        bool ok = false;
        Pending<bool> pending{loop_, &ok};
        run([&](pa_context* c) {
            return pa_context_set_sink_mute_by_name(c, name.constData(), mute ? 1 : 0, &successCallback, &pending);
        });
        return ok;
    }

    std::unique_ptr<RecordStream> openRecord(const std::optional<QString>& source, AudioFormat format,
                                             RecordCallbacks callbacks, QString* error) override {
        pa_context* c = ensureContext();
        if (!c) {
            if (error) *error = QStringLiteral("no sound server");
            return nullptr;
        }
        auto stream = std::make_unique<PulseRecordStream>(loop_, format, std::move(callbacks));
        if (!stream->connect(c, source, error)) return nullptr;
        return stream;
    }

    std::unique_ptr<PlaybackStream> openPlayback(const std::optional<QString>& sink, AudioFormat format,
                                                 PlaybackCallbacks callbacks, QString* error) override {
        pa_context* c = ensureContext();
        if (!c) {
            if (error) *error = QStringLiteral("no sound server");
            return nullptr;
        }
        auto stream = std::make_unique<PulsePlaybackStream>(loop_, format, std::move(callbacks));
        if (!stream->connect(c, sink, error)) return nullptr;
        return stream;
    }

    int subscribe(std::function<void(DeviceChange)> handler) override {
        int token;
        {
            std::lock_guard guard(subscribersMutex_);
            token = nextToken_++;
            subscribers_.emplace(token, std::move(handler));
        }
        ensureContext();
        return token;
    }

    void unsubscribe(int token) override {
        std::lock_guard guard(subscribersMutex_);
        subscribers_.erase(token);
    }

    std::vector<CaptureClient> captureClients() override {
        struct Snapshot {
            pa_threaded_mainloop* loop;
            std::set<std::uint32_t> monitors;
            std::map<std::uint32_t, std::pair<std::optional<std::int64_t>, bool>> clientPids;
            std::vector<CaptureClient> out;
        } snap{loop_, {}, {}, {}};
        run([&](pa_context* c) {
            return pa_context_get_source_info_list(
                c,
                [](pa_context*, const pa_source_info* i, int eol, void* ud) {
                    auto* s = static_cast<Snapshot*>(ud);
                    if (eol == 0 && i && i->monitor_of_sink != PA_INVALID_INDEX) s->monitors.insert(i->index);
                    if (eol != 0) pa_threaded_mainloop_signal(s->loop, 0);
                },
                &snap);
        });
        run([&](pa_context* c) {
            return pa_context_get_client_info_list(
                c,
                [](pa_context*, const pa_client_info* i, int eol, void* ud) {
                    auto* s = static_cast<Snapshot*>(ud);
                    if (eol == 0 && i) s->clientPids[i->index] = statedPid(i->proplist);
                    if (eol != 0) pa_threaded_mainloop_signal(s->loop, 0);
                },
                &snap);
        });
        run([&](pa_context* c) {
            return pa_context_get_source_output_info_list(
                c,
                [](pa_context*, const pa_source_output_info* i, int eol, void* ud) {
                    auto* s = static_cast<Snapshot*>(ud);
                    if (eol == 0 && i) {
                        CaptureClient client;
                        client.index = i->index;
                        std::pair<std::optional<std::int64_t>, bool> pid{std::nullopt, false};
                        if (auto it = s->clientPids.find(i->client); it != s->clientPids.end()) pid = it->second;
                        if (!pid.first) pid = statedPid(i->proplist);
                        client.pid = pid.first;
                        client.pidVerified = pid.second;
                        client.running = !i->corked && !s->monitors.contains(i->source);
                        s->out.push_back(client);
                    }
                    if (eol != 0) pa_threaded_mainloop_signal(s->loop, 0);
                },
                &snap);
        });
        return snap.out;
    }

    std::optional<int> watchCaptureClients(std::function<void()> onChange) override {
        if (!ensureContext()) return std::nullopt;
        std::lock_guard guard(subscribersMutex_);
        const int token = nextToken_++;
        captureWatchers_.emplace(token, std::move(onChange));
        return token;
    }

    void unwatchCaptureClients(int token) override {
        std::lock_guard guard(subscribersMutex_);
        captureWatchers_.erase(token);
    }

private:
    // The peer credentials PipeWire's Pulse service records for a client win over what the client says.
    static std::pair<std::optional<std::int64_t>, bool> statedPid(pa_proplist* list) {
        bool ok = false;
        if (const QString verified = prop(list, "pipewire.sec.pid"); !verified.isEmpty()) {
            const qint64 pid = verified.toLongLong(&ok);
            if (ok && pid > 0) return {pid, true};
        }
        const qint64 pid = prop(list, PA_PROP_APPLICATION_PROCESS_ID).toLongLong(&ok);
        if (ok && pid > 0) return {pid, false};
        return {std::nullopt, false};
    }

    template <typename T>
    struct Pending {
        pa_threaded_mainloop* loop;
        T* value;
        void done(pa_threaded_mainloop* l) { pa_threaded_mainloop_signal(l, 0); }
    };

    static void successCallback(pa_context*, int success, void* ud) {
        auto* p = static_cast<Pending<bool>*>(ud);
        *p->value = success != 0;
        p->done(p->loop);
    }

    // Starts an operation under the loop lock and waits for it. The callbacks write into the
    // caller's stack, which outlives the operation.
    template <typename Start>
    void run(Start start) {
        pa_threaded_mainloop_lock(loop_);
        pa_context* c = ensureContextLocked();
        if (!c) {
            pa_threaded_mainloop_unlock(loop_);
            return;
        }
        pa_operation* op = start(c);
        if (op) {
            while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
            pa_operation_unref(op);
        }
        pa_threaded_mainloop_unlock(loop_);
    }

    std::optional<QString> serverDefault(bool source) {
        std::optional<QString> out;
        struct Ask {
            pa_threaded_mainloop* loop;
            std::optional<QString>* out;
            bool source;
        } ask{loop_, &out, source};
        run([&](pa_context* c) {
            return pa_context_get_server_info(
                c,
                [](pa_context*, const pa_server_info* i, void* ud) {
                    auto* a = static_cast<Ask*>(ud);
                    const char* name = i ? (a->source ? i->default_source_name : i->default_sink_name) : nullptr;
                    if (name && *name) *a->out = QString::fromUtf8(name);
                    pa_threaded_mainloop_signal(a->loop, 0);
                },
                &ask);
        });
        return out;
    }

    pa_context* ensureContext() {
        pa_threaded_mainloop_lock(loop_);
        pa_context* c = ensureContextLocked();
        pa_threaded_mainloop_unlock(loop_);
        return c;
    }

    // Connects, or reconnects after the server went away. Lock held.
    pa_context* ensureContextLocked() {
        if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) return context_;
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_set_subscribe_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Corvella");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "com.corvella.app");
        context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Corvella", props);
        pa_proplist_free(props);
        if (!context_) return nullptr;
        pa_context_set_state_callback(
            context_,
            [](pa_context*, void* ud) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(ud), 0); },
            loop_);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return nullptr;
        for (;;) {
            const auto state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                qCWarning(lcPulse) << "sound server unreachable:" << pa_strerror(pa_context_errno(context_));
                return nullptr;
            }
            pa_threaded_mainloop_wait(loop_);
        }
        pa_context_set_subscribe_callback(context_, &PulseAudioSystem::subscribeCallback, this);
        pa_operation* op =
            pa_context_subscribe(context_,
                                 pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK |
                                                        PA_SUBSCRIPTION_MASK_SERVER |
                                                        PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT),
                                 nullptr, nullptr);
        if (op) pa_operation_unref(op);
        return context_;
    }

    static void subscribeCallback(pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* ud) {
        auto* self = static_cast<PulseAudioSystem*>(ud);
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT)
            return self->postCaptureChange();
        DeviceChange change;
        switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
            case PA_SUBSCRIPTION_EVENT_SOURCE:
                change = DeviceChange::sources;
                break;
            case PA_SUBSCRIPTION_EVENT_SINK:
                change = DeviceChange::sinks;
                break;
            case PA_SUBSCRIPTION_EVENT_SERVER:
                change = DeviceChange::server;
                break;
            default:
                return;
        }
        auto* app = QCoreApplication::instance();
        if (!app) return;
        std::weak_ptr<PulseAudioSystem> weak = self->weak_from_this();
        QMetaObject::invokeMethod(
            app,
            [weak, change] {
                auto strong = weak.lock();
                if (!strong) return;
                std::vector<std::function<void(DeviceChange)>> handlers;
                {
                    std::lock_guard guard(strong->subscribersMutex_);
                    for (auto& [token, h] : strong->subscribers_) handlers.push_back(h);
                }
                for (auto& h : handlers) h(change);
            },
            Qt::QueuedConnection);
    }

    // A burst of stream events (a stream made, corked and moved) is told once.
    void postCaptureChange() {
        auto* app = QCoreApplication::instance();
        if (!app || capturePosted_.exchange(true)) return;
        std::weak_ptr<PulseAudioSystem> weak = weak_from_this();
        QMetaObject::invokeMethod(
            app,
            [weak] {
                auto strong = weak.lock();
                if (!strong) return;
                strong->capturePosted_ = false;
                std::vector<std::function<void()>> handlers;
                {
                    std::lock_guard guard(strong->subscribersMutex_);
                    for (auto& [token, h] : strong->captureWatchers_) handlers.push_back(h);
                }
                for (auto& h : handlers) h();
            },
            Qt::QueuedConnection);
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::mutex subscribersMutex_;
    std::map<int, std::function<void(DeviceChange)>> subscribers_;
    std::map<int, std::function<void()>> captureWatchers_;
    std::atomic<bool> capturePosted_{false};
    std::mutex balanceMutex_;
    std::map<QString, pa_cvolume> silencedBalance_;
    int nextToken_ = 1;
};

}  // namespace

namespace {
std::shared_ptr<PulseAudioSystem> livePulse() {
    static std::mutex mutex;
    static std::weak_ptr<PulseAudioSystem> shared;
    std::lock_guard guard(mutex);
    if (auto s = shared.lock()) return s;
    auto s = std::make_shared<PulseAudioSystem>();
    shared = s;
    return s;
}
}  // namespace

std::shared_ptr<AudioSystem> AudioSystem::live() {
    return livePulse();
}

std::shared_ptr<CaptureClientList> CaptureClientList::live() {
    return livePulse();
}

}  // namespace platform::audio
