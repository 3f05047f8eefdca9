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

// How long the interface waits for the sound server before it answers from what it knows: a server that
// hangs (stopped, or restarting) must not hold the caller.
constexpr pa_usec_t kAnswerBound = 300 * PA_USEC_PER_MSEC;

pa_usec_t deadlineFromNow() {
    return pa_rtclock_now() + kAnswerBound;
}

QString silence() {
    return QCoreApplication::translate("AudioSystem", "The sound system does not answer.");
}

// Waits under the loop lock until `done` holds or the deadline passes; false at the deadline. A timer on
// the loop's thread wakes the wait, which libpulse offers with no limit of its own.
bool waitLocked(pa_threaded_mainloop* loop, pa_usec_t deadline, const std::function<bool()>& done) {
    if (done()) return true;
    if (pa_rtclock_now() >= deadline) return false;
    struct Wake {
        pa_threaded_mainloop* loop;
        bool fired = false;
    } wake{loop};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    timeval when;
    pa_gettimeofday(&when);
    const pa_usec_t now = pa_rtclock_now();
    pa_timeval_add(&when, deadline > now ? deadline - now : 0);
    pa_time_event* timer = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* ud) {
            auto* w = static_cast<Wake*>(ud);
            w->fired = true;
            pa_threaded_mainloop_signal(w->loop, 0);
        },
        &wake);
    bool ok = done();
    while (!ok && !wake.fired) {
        pa_threaded_mainloop_wait(loop);
        ok = done();
    }
    api->time_free(timer);
    return ok;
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
    // `unanswered` is set when the server did not make the stream by `deadline`.
    bool connectStream(pa_context* context, pa_usec_t deadline, bool* unanswered, const char* name,
                       pa_proplist* props, QString* error,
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
        const bool settled =
            waitLocked(loop_, deadline, [this] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; });
        if (!settled || pa_stream_get_state(stream_) != PA_STREAM_READY) {
            if (error) *error = settled ? QString::fromUtf8(pa_strerror(pa_context_errno(context))) : silence();
            if (settled) {
                detachLocked();
            } else {
                *unanswered = true;
                abandonLocked();
            }
            pa_threaded_mainloop_unlock(loop_);
            return false;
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
    // A stream the server has not made yet is let go without a wait: once made it is ended at once (a
    // recording left open would keep the microphone in use), and its last reference goes with its end.
    void abandonLocked() {
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(
            stream_,
            [](pa_stream* s, void*) {
                const auto state = pa_stream_get_state(s);
                if (state == PA_STREAM_READY) {
                    pa_stream_disconnect(s);
                } else if (!PA_STREAM_IS_GOOD(state)) {
                    pa_stream_set_state_callback(s, nullptr, nullptr);
                    pa_stream_unref(s);
                }
            },
            nullptr);
        stream_ = nullptr;
    }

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

    bool connect(pa_context* context, pa_usec_t deadline, bool* unanswered, const std::optional<QString>& source,
                 QString* error) {
        pa_buffer_attr attr;
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = std::uint32_t(-1);
        attr.prebuf = std::uint32_t(-1);
        attr.minreq = std::uint32_t(-1);
        attr.fragsize = std::uint32_t(1024 * sizeof(float) * format_.channelCount);
        return connectStream(
            context, deadline, unanswered, "Dictation", nullptr, error,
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

    bool connect(pa_context* context, pa_usec_t deadline, bool* unanswered, const std::optional<QString>& sink,
                 QString* error) {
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
            context, deadline, unanswered, "Interface sounds", props, error,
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
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_free(loop_);
    }

    std::vector<DeviceInfo> sources() override { return devices(true); }
    std::vector<DeviceInfo> sinks() override { return devices(false); }

    std::optional<QString> defaultSourceName() override { return serverDefault(true); }
    std::optional<QString> defaultSinkName() override { return serverDefault(false); }

    bool answers() override {
        pa_threaded_mainloop_lock(loop_);
        const bool answering = answering_;
        pa_threaded_mainloop_unlock(loop_);
        return answering;
    }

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
        auto stream = std::make_unique<PulseRecordStream>(loop_, format, std::move(callbacks));
        return openStream(std::move(stream), source, error);
    }

    std::unique_ptr<PlaybackStream> openPlayback(const std::optional<QString>& sink, AudioFormat format,
                                                 PlaybackCallbacks callbacks, QString* error) override {
        auto stream = std::make_unique<PulsePlaybackStream>(loop_, format, std::move(callbacks));
        return openStream(std::move(stream), sink, error);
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
        const pa_usec_t deadline = deadlineFromNow();
        const bool answered = run(deadline,
                                  [&](pa_context* c) {
                                      return pa_context_get_source_info_list(
                                          c,
                                          [](pa_context*, const pa_source_info* i, int eol, void* ud) {
                                              auto* s = static_cast<Snapshot*>(ud);
                                              if (eol == 0 && i && i->monitor_of_sink != PA_INVALID_INDEX)
                                                  s->monitors.insert(i->index);
                                              if (eol != 0) pa_threaded_mainloop_signal(s->loop, 0);
                                          },
                                          &snap);
                                  }) &&
                              run(deadline,
                                  [&](pa_context* c) {
                                      return pa_context_get_client_info_list(
                                          c,
                                          [](pa_context*, const pa_client_info* i, int eol, void* ud) {
                                              auto* s = static_cast<Snapshot*>(ud);
                                              if (eol == 0 && i) s->clientPids[i->index] = statedPid(i->proplist);
                                              if (eol != 0) pa_threaded_mainloop_signal(s->loop, 0);
                                          },
                                          &snap);
                                  }) &&
                              run(deadline, [&](pa_context* c) {
                                  return pa_context_get_source_output_info_list(
                                      c,
                                      [](pa_context*, const pa_source_output_info* i, int eol, void* ud) {
                                          auto* s = static_cast<Snapshot*>(ud);
                                          if (eol == 0 && i) {
                                              CaptureClient client;
                                              client.index = i->index;
                                              std::pair<std::optional<std::int64_t>, bool> pid{std::nullopt, false};
                                              if (auto it = s->clientPids.find(i->client); it != s->clientPids.end())
                                                  pid = it->second;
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
        std::lock_guard guard(knownMutex_);
        if (answered) known_.captureClients = snap.out;
        return known_.captureClients;
    }

    std::optional<int> watchCaptureClients(std::function<void()> onChange) override {
        // A server still taking the connection is watched: its changes come once it is up.
        pa_threaded_mainloop_lock(loop_);
        ensureContextLocked(deadlineFromNow());
        const bool reachable = context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
        pa_threaded_mainloop_unlock(loop_);
        if (!reachable) return std::nullopt;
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

    // Starts an operation under the loop lock and waits for it until the deadline; a server known not to
    // answer is not waited for. The callbacks write into the caller's stack: an operation given up on is
    // cancelled, so that none of them runs after. True when the server answered.
    template <typename Start>
    bool run(pa_usec_t deadline, Start start) {
        pa_threaded_mainloop_lock(loop_);
        pa_context* c = ensureContextLocked(deadline);
        pa_operation* op = c && answering_ ? start(c) : nullptr;
        bool answered = false;
        if (op) {
            answered = waitLocked(loop_, deadline, [op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
            if (!answered) {
                pa_operation_cancel(op);
                unansweredLocked();
            }
            answered = answered && pa_operation_get_state(op) == PA_OPERATION_DONE;
            answeredOnce_ = answeredOnce_ || answered;
            pa_operation_unref(op);
        }
        pa_threaded_mainloop_unlock(loop_);
        return answered;
    }
    template <typename Start>
    bool run(Start start) {
        return run(deadlineFromNow(), start);
    }

    std::vector<DeviceInfo> devices(bool source) {
        std::vector<DeviceInfo> out;
        Pending<std::vector<DeviceInfo>> pending{loop_, &out};
        const bool answered = run([&](pa_context* c) {
            if (source)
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
        std::lock_guard guard(knownMutex_);
        auto& known = source ? known_.sources : known_.sinks;
        if (answered) known = out;
        return known;
    }

    std::optional<QString> serverDefault(bool source) {
        std::optional<QString> out;
        struct Ask {
            pa_threaded_mainloop* loop;
            std::optional<QString>* out;
            bool source;
        } ask{loop_, &out, source};
        const bool answered = run([&](pa_context* c) {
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
        std::lock_guard guard(knownMutex_);
        auto& known = source ? known_.defaultSource : known_.defaultSink;
        if (answered) known = out;
        return known;
    }

    template <typename Stream>
    std::unique_ptr<Stream> openStream(std::unique_ptr<Stream> stream, const std::optional<QString>& device,
                                       QString* error) {
        const pa_usec_t deadline = deadlineFromNow();
        pa_threaded_mainloop_lock(loop_);
        pa_context* c = ensureContextLocked(deadline);
        const bool answering = answering_;
        pa_threaded_mainloop_unlock(loop_);
        if (!c || !answering) {
            if (error) *error = answering ? QStringLiteral("no sound server") : silence();
            return nullptr;
        }
        bool unanswered = false;
        const bool ok = stream->connect(c, deadline, &unanswered, device, error);
        if (unanswered) {
            pa_threaded_mainloop_lock(loop_);
            unansweredLocked();
            pa_threaded_mainloop_unlock(loop_);
        }
        if (!ok) return nullptr;
        return stream;
    }

    pa_context* ensureContext() {
        pa_threaded_mainloop_lock(loop_);
        pa_context* c = ensureContextLocked(deadlineFromNow());
        pa_threaded_mainloop_unlock(loop_);
        return c;
    }

    // Connects, or reconnects after the server went away; waits for the connection until the deadline, and
    // not at all while the server does not answer (the connection made meanwhile goes on). Lock held.
    pa_context* ensureContextLocked(pa_usec_t deadline) {
        if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) return context_;
        if (context_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_set_subscribe_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        if (!context_ && !connectLocked()) return nullptr;
        if (!answering_) return nullptr;
        const bool settled = waitLocked(loop_, deadline, [this] {
            const auto state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        if (!settled) {
            unansweredLocked();
            return nullptr;
        }
        if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
            qCWarning(lcPulse) << "sound server unreachable:" << pa_strerror(pa_context_errno(context_));
            return nullptr;
        }
        return context_;
    }

    bool connectLocked() {
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Corvella");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "com.corvella.app");
        context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Corvella", props);
        pa_proplist_free(props);
        if (!context_) return false;
        pa_context_set_state_callback(context_, &PulseAudioSystem::contextStateCallback, this);
        return pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }

    // On the loop's thread. A connection that comes up subscribes to the changes, also one the callers
    // stopped waiting for.
    static void contextStateCallback(pa_context* c, void* ud) {
        auto* self = static_cast<PulseAudioSystem*>(ud);
        const auto state = pa_context_get_state(c);
        if (state == PA_CONTEXT_READY) {
            pa_context_set_subscribe_callback(c, &PulseAudioSystem::subscribeCallback, self);
            pa_operation* op =
                pa_context_subscribe(c,
                                     pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK |
                                                            PA_SUBSCRIPTION_MASK_SERVER |
                                                            PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT),
                                     nullptr, nullptr);
            if (op) pa_operation_unref(op);
            self->answeredLocked();
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            self->probing_ = false;
        }
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    // Said once until the server answers again; callers get what is known meanwhile. A question left
    // open (or the connection under way) hears when it answers. Lock held.
    void unansweredLocked() {
        if (!answering_) return;
        answering_ = false;
        qCWarning(lcPulse).noquote() << silence();
        if (!context_ || probing_ || pa_context_get_state(context_) != PA_CONTEXT_READY) return;
        pa_operation* op = pa_context_get_server_info(
            context_,
            [](pa_context*, const pa_server_info*, void* ud) {
                auto* self = static_cast<PulseAudioSystem*>(ud);
                self->probing_ = false;
                self->answeredLocked();
            },
            this);
        if (!op) return;
        probing_ = true;
        pa_operation_unref(op);
    }

    void answeredLocked() {
        if (answering_) return;
        answering_ = true;
        qCInfo(lcPulse) << "the sound system answers again";
        // Streams may have come and gone meanwhile. Devices are told by the server's own events, but a server
        // that never answered yet has told none: what callers were given (nothing) is told as changed. (Not
        // otherwise: a change told for nothing would count as a disturbance of a recording under way.)
        postCaptureChange();
        if (!answeredOnce_) {
            postChange(DeviceChange::sources);
            postChange(DeviceChange::sinks);
        }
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
        self->postChange(change);
    }

    void postChange(DeviceChange change) {
        auto* app = QCoreApplication::instance();
        if (!app) return;
        std::weak_ptr<PulseAudioSystem> weak = weak_from_this();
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
    // Under the loop lock: whether the server answered the last question in time.
    bool answering_ = true;
    bool answeredOnce_ = false;
    bool probing_ = false;
    // The last answers, for callers while the server does not answer.
    std::mutex knownMutex_;
    struct {
        std::vector<DeviceInfo> sources, sinks;
        std::optional<QString> defaultSource, defaultSink;
        std::vector<CaptureClient> captureClients;
    } known_;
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
