#pragma once

#include <functional>

class cSystemBuilder;

/// The ends of a system builder's busy periods, for those who go on once it has no link to make
/// rather than look again and again. The builder posts each end to itself behind the link
/// messages it sent, so a listener hears of it once those are delivered (IsSettled holds then):
/// on the thread that dispatches the registry's messages, or at once where nothing dispatches.
/// A listener must not wait: it posts.
namespace nSystemBuilderIdleReports {

using tListener = std::function<void()>;

/// Any thread. Returns the id to remove the listener by, unique in the program.
int AddListener(const cSystemBuilder& builder, tListener listener);
/// Any thread. Once it returns, the listener is not called again; an id the builder does not
/// know (its builder gone meanwhile) is ignored.
void RemoveListener(const cSystemBuilder& builder, int id);

} // namespace nSystemBuilderIdleReports
