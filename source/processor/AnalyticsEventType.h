#pragma once

/** The kind of a usage event handed to the analytics singleton. The processor logs plain events and
    page views; the other kinds exist for the destination's wire format. */
enum class AnalyticsEventType : int
{
    event = 0,
    sessionStart = 1,
    sessionEnd = 2,
    screenView = 3,
    pageView = 4
};
