// The tests' one way to signal a program: only its own started child is ever signalled.

#include "tests/common/StartedChild.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace {

// Each would reach processes that are not the test's: the whole process group (ctest and
// every test beside this one), every process the user may signal, the test itself, ctest.
TEST(StartedChild, NoIdButAStartedChildIsSignalled)
{
    for (pid_t pid : {pid_t(0), pid_t(-1), pid_t(-::getpgrp()), ::getpid(), ::getppid(), pid_t(1)}) {
        EXPECT_FALSE(boIsStartedChild(pid)) << pid;
        EXPECT_FALSE(boSignalStartedChild(pid, 0)) << pid;
    }
}

// A program that failed to start, or ended, has process id 0 in QProcess: nothing is sent.
TEST(StartedChild, AProgramThatIsNotRunningIsNotSignalled)
{
    QProcess never;
    never.start(QStringLiteral("/nonexistent/program"), {});
    EXPECT_FALSE(never.waitForStarted(5000));
    EXPECT_FALSE(boSignalStartedChild(never, SIGTERM));

    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForFinished(10000));
    EXPECT_FALSE(boSignalStartedChild(ended, SIGTERM));
}

TEST(StartedChild, ARunningChildIsSignalled)
{
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted(10000));
    EXPECT_TRUE(boIsStartedChild(pid_t(sleeper.processId())));
    EXPECT_TRUE(boSignalStartedChild(sleeper, SIGTERM));
    ASSERT_TRUE(sleeper.waitForFinished(10000));
    EXPECT_EQ(sleeper.exitStatus(), QProcess::CrashExit);
}

} // namespace
