#include "reminder_notification.h"

#include "platform/platform.h"
#include "zklang/language_parser.h"
#include "zklang/string_table.h"

double reminderDelayForHour(int localHour)
{
    if (localHour >= 12 && localHour <= 21) {
        return (34 - localHour) * 3600.0;
    }
    return 43200.0;
}

platform::LocalNotification makeReminderNotification(double now, int localHour)
{
    platform::LocalNotification n;
    n.fireDate = now + reminderDelayForHour(localHour);
    n.badgeNumber = 1;
    n.soundName = platform::kDefaultNotificationSound;
    // Leaving before the start-up has read the string table still gives the text.
    if (zkutil::StringTable::sharedTable().size() == 0) {
        zkutil::LanguageParserOSXStrings parser;
        parser.loadLanguage("l10n");
    }
    n.body = zkutil::localize("PUSH_TEXT");
    n.action = "打开";
    return n;
}

void scheduleReminderNotification()
{
    platform::IWallClock& clock = platform::wallClock();
    // One reading for both the hour and the fire date.
    const double now = clock.now();
    platform::notifications().schedule(makeReminderNotification(now, clock.toLocal(now).hour));
}
