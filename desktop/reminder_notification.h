#pragma once
// The reminder scheduled when the player leaves the game.
#include "platform/local_notifications.h"

// Seconds from leaving until the reminder, by the local hour (0..23) of leaving:
// (34 - hour) hours from 12 to 21 o'clock (about 10 o'clock next morning), else 12 hours.
double reminderDelayForHour(int localHour);

// The reminder for someone leaving at `now` (seconds since 1970) in the given local hour:
// badge 1, default sound, the text of "PUSH_TEXT", action "打开".
platform::LocalNotification makeReminderNotification(double now, int localHour);

// Schedules the reminder with the notification service, reading the wall clock.
void scheduleReminderNotification();
