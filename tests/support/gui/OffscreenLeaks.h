#pragma once

namespace vntest {

/// LeakSanitizer suppressions for what Qt's offscreen platform never frees: its screen, and the
/// Qt objects reached only from it. Every GUI process, the program's own included, ends with
/// them. Leaks of our own objects are still reported: they are allocated from our code, and a
/// leaked object of ours is a direct leak whatever Qt allocates beneath it. The software
/// renderer's pixmap cache (the images of the style's controls) is Qt's as well: its blocks come
/// from Qt's own image and Quick code, whose stacks end there. A program that quits while Qt
/// Quick Templates is still creating a control's deferred parts (a spin box's indicators) leaves
/// what that creation had made: the engine's destruction abandons it ("There are still ... items
/// in the process of being created at engine destruction"). On a real X display the platform
/// plugin talks to the session bus on a thread of Qt's, whose last read buffer libdbus keeps.
inline constexpr const char* kOffscreenLeakSuppressions = "leak:QScreen::QScreen\n"
                                                          "leak:QPlatformScreen::QPlatformScreen\n"
                                                          "leak:QWindowSystemInterface::handleScreenAdded\n"
                                                          "leak:libqoffscreen.so\n"
                                                          "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n"
                                                          "leak:QObjectPrivate::addConnection\n"
                                                          "leak:QObject::QObject\n"
                                                          "leak:QImageData::create\n"
                                                          "leak:QPlatformIntegration::createPlatformPixmap\n"
                                                          "leak:libQt5Quick.so.5\n"
                                                          "leak:libQt5QuickTemplates2.so.5\n"
                                                          "leak:libdbus-1.so.3\n";

} // namespace vntest
