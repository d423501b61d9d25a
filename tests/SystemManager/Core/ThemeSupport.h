#pragma once

#include "QtGUIComponents/Common/ThemeColours.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtQml/qqml.h>

#include <gtest/gtest.h>

namespace vntest {

/// The program's theme for pages that read their look from it, made once for the whole test
/// program as start-up makes it before its pages, and released at the end as exit does.
class cThemeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        qmlRegisterSingletonType<cThemeColours>("ThemeColours", 1, 0, "Theme", &cThemeColours::SingletonProvider);
        cThemeColours::CreateInstance();
    }
    void TearDown() override
    {
        cThemeColours::ReleaseInstance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace vntest
