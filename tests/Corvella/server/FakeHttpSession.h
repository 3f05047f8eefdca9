#pragma once

#include "servertrust/HttpSession.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

// Records requests; answers at once from a script, or holds them until the test answers.
class FakeHttpSession final : public tessaline::HttpSession {
public:
    struct Answer {
        std::optional<tessaline::HttpResponse> response;
        std::optional<tessaline::HttpTransportError::Kind> failure;
    };
    static Answer status(int code, QByteArray body = {}, QHash<QByteArray, QByteArray> headers = {}) {
        tessaline::HttpResponse r;
        r.status = code;
        r.body = std::move(body);
        r.headers = std::move(headers);
        return {r, std::nullopt};
    }
    static Answer failure(tessaline::HttpTransportError::Kind kind) { return {std::nullopt, kind}; }

    std::deque<Answer> script;  // answered in order; empty: requests are held
    std::vector<tessaline::HttpRequest> requests;

    struct Held {
        std::optional<Answer> answer;
        std::coroutine_handle<> waiter;
        bool cancelled = false;
        void finish(Answer a) {
            if (answer) return;
            answer = std::move(a);
            if (waiter)
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [h = waiter] { h.resume(); }, Qt::QueuedConnection);
        }
    };
    std::vector<std::shared_ptr<Held>> held;

    QCoro::Task<tessaline::HttpResponse> post(tessaline::HttpRequest request,
                                              tessaline::CancellationToken token) override {
        requests.push_back(request);
        Answer answer;
        if (!script.empty()) {
            answer = script.front();
            script.pop_front();
        } else {
            auto h = std::make_shared<Held>();
            held.push_back(h);
            token.onCancel([h] {
                h->cancelled = true;
                h->finish(failure(tessaline::HttpTransportError::cancelled));
            });
            struct Awaiter {
                std::shared_ptr<Held> h;
                bool await_ready() const { return h->answer.has_value(); }
                void await_suspend(std::coroutine_handle<> c) { h->waiter = c; }
                void await_resume() const {}
            };
            Awaiter awaiter{h};
            co_await awaiter;
            answer = *h->answer;
        }
        if (answer.failure) throw tessaline::HttpTransportError(*answer.failure, QStringLiteral("fake failure"));
        co_return *answer.response;
    }
};
