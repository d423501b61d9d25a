#pragma once

#include <functional>

class cSystemBuilder;

/// The ends of a system builder's busy periods, for those who go on once it has no link to make
/// rather than look again and again. A listener is called on the thread that ended the busy
/// period, once the builder's lock is released (never under it); it must not wait: it posts.
namespace nSystemBuilderIdleReports {

using tListener = std::function<void()>;

/// Any thread. Returns the id to remove the listener by, unique in the program.
int AddListener(const cSystemBuilder& builder, tListener listener);
/// Any thread. Once it returns, the listener is not called again; an id the builder does not
/// know (its builder gone meanwhile) is ignored.
void RemoveListener(const cSystemBuilder& builder, int id);

} // namespace nSystemBuilderIdleReports
