#include "SystemManager/Core/SystemBuilderIdle.h"

#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/SystemBuilderIdleReports.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

namespace {

/// One step waiting for the builder: a child of the step's context, listening to the builder's
/// idle reports (posted to it, so they arrive on the GUI thread) until it runs the step or its
/// limit passes. GUI thread.
class cIdleWaiter : public QObject
{
public:
    cIdleWaiter(QObject* context, std::function<void()> step, int limitMs)
        : QObject(context)
        , mStep(std::move(step))
        , mBuilder(gSystemBuilder)
    {
        mLimit.setSingleShot(true);
        connect(&mLimit, &QTimer::timeout, this, &cIdleWaiter::Run);
        mLimit.start(limitMs);
        // Listening before the second look: an end of the busy period between the two is heard.
        mListener = nSystemBuilderIdleReports::AddListener(
            *mBuilder, [this] { QMetaObject::invokeMethod(this, &cIdleWaiter::IdleReported, Qt::QueuedConnection); });
        if (!mBuilder->IsBusy())
            QMetaObject::invokeMethod(this, &cIdleWaiter::IdleReported, Qt::QueuedConnection);
    }

    ~cIdleWaiter() override { StopListening(); }

private:
    void IdleReported()
    {
        // Busy again by the time the report arrives: the next one is awaited.
        if (gSystemBuilder == mBuilder && mBuilder->IsBusy())
            return;
        Run();
    }

    void Run()
    {
        StopListening();
        mLimit.stop();
        std::function<void()> step = std::move(mStep);
        deleteLater();
        if (step)
            step();
    }

    void StopListening()
    {
        // A builder made afresh meanwhile never heard of this listener.
        if (mListener != 0 && gSystemBuilder == mBuilder)
            nSystemBuilderIdleReports::RemoveListener(*mBuilder, mListener);
        mListener = 0;
    }

    std::function<void()> mStep;
    cSystemBuilder* mBuilder;
    int mListener = 0;
    QTimer mLimit;
};

} // namespace

void nSystemBuilderIdle::WhenIdle(QObject* context, std::function<void()> step, int limitMs)
{
    if (!gSystemBuilder || !gSystemBuilder->IsBusy()) {
        step();
        return;
    }
    new cIdleWaiter(context, std::move(step), limitMs);
}
