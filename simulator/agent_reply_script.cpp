/*
 * Chooses the scripted agent's next answer. next checks the client's words against keyword groups
 * in a fixed order and otherwise cycles through kTurns. reply builds the answer for a kind: fixed
 * words and, for file kinds, the asset name the caller attaches. The turn counter advances on
 * every message, keyword or not, and also picks which plain text line is used.
 */
#include "agent_reply_script.h"

#include <QList>
#include <QRegularExpression>

namespace {

using Kind = AgentReply::Kind;

// The rotation used when no keyword matches; longCode and call are not in it, so only keywords
// bring them.
const QList<Kind> kTurns = {Kind::text,  Kind::markup,   Kind::code,     Kind::reply,
                            Kind::image, Kind::document, Kind::voiceNote};

// Plain text answers rotate by turn: turn 6 gives the third line (6 % 4 = 2).
const QStringList kTexts = {
    QStringLiteral("Thanks for your message! Let me check that for you."),
    QStringLiteral("Got it. I have looked into it and everything is in order."),
    QStringLiteral("Sure, happy to help with that."),
    QStringLiteral("Understood. Is there anything else I can do?"),
};

// A 100-line answer around a 60-line Python block: what a long code answer looks like.
const char *const kLongCodeAnswer =
    R"answer(Here is the complete script we use for this; it keeps your settings file in step with your plan.

*What it does:*
- reads `~/.config/velmora/settings.json`, or starts from the defaults when there is none;
- merges in the plan file you downloaded from your account page;
- writes the result back through a temporary file, so a crash never leaves half a file.

*Before you start:*
1. Install Python 3.9 or newer (`python3 --version` tells you which one you have).
2. Download your plan from https://velmora.test/account/plan as `plan.json`.
3. Save the script below as `sync_settings.py` next to it.

A few notes on the code: `merge_plan` takes _any number_ of extra dictionaries, which is
why it has `*overrides` and `**extra`; the reminder is never set below one day.

Nothing in it talks to the network, and it touches only the one settings file.

The script:

```python
#!/usr/bin/env python3
"""Keeps the local settings file in step with the account's plan."""

import json
import sys
import time
from pathlib import Path

SETTINGS = Path.home() / ".config" / "velmora" / "settings.json"
DEFAULTS = {"autoRenew": True, "reminderDays": 3, "currency": "EUR"}


class SettingsError(Exception):
    """Raised when the settings file cannot be read or written."""


def load_settings(path=SETTINGS):
    if not path.exists():
        return dict(DEFAULTS)
    try:
        with path.open(encoding="utf-8") as handle:
            data = json.load(handle)
    except (OSError, ValueError) as error:
        raise SettingsError(f"cannot read {path}: {error}") from error
    return {**DEFAULTS, **data}


def save_settings(settings, path=SETTINGS):
    path.parent.mkdir(parents=True, exist_ok=True)
    temporary = path.with_suffix(".tmp")
    temporary.write_text(json.dumps(settings, indent=2), encoding="utf-8")
    temporary.replace(path)


def merge_plan(settings, plan, *overrides, **extra):
    merged = dict(settings)
    merged["autoRenew"] = plan.get("auto_renew", merged["autoRenew"])
    merged["reminderDays"] = max(1, int(plan.get("reminder_days", 3)))
    for override in overrides:
        merged.update(override)
    merged.update(extra)
    return merged


def main(argv):
    if len(argv) < 2:
        print("usage: sync_settings.py PLAN.json [--dry-run]")
        return 2
    plan = json.loads(Path(argv[1]).read_text(encoding="utf-8"))
    settings = merge_plan(load_settings(), plan, updated=int(time.time()))
    if "--dry-run" in argv:
        print(json.dumps(settings, indent=2))
        return 0
    save_settings(settings)
    print(f"saved {len(settings)} settings to {SETTINGS}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
```

*How to run it:*
1. Try it first without writing anything:
   `python3 sync_settings.py plan.json --dry-run`
2. When the printed settings look right, run it again without `--dry-run`.
3. Restart Velmora so that it reads the new file.

*If something goes wrong:*
- "cannot read ..." means the settings file is not valid JSON; rename it and run again.
- "usage: ..." means the plan file was not given.
- A permission error means the folder belongs to another user: check with `ls -l ~/.config`.

The script keeps every setting it does not know, so nothing you set by hand is lost.
The old file is not kept, though: to be safe, copy it first with
`cp ~/.config/velmora/settings.json ~/settings-backup.json`.

Let me know how it goes, or if you would like a version that runs every night.

Best regards, your support team)answer";

// Whole words only: "recall menu" is no call.
bool mentions(const QString &text, const QString &pattern) {
    // The group makes both word boundaries apply to every alternative, so "call me|call now"
    // matches "Could you call now?" as a whole word.
    return QRegularExpression(QStringLiteral("\\b(") + pattern + QStringLiteral(")\\b"),
                              QRegularExpression::CaseInsensitiveOption)
        .match(text)
        .hasMatch();
}

}  // namespace

// The asset is empty for every kind but image, document and voice note; the voice note has no
// words, so its message carries only the file.
AgentReply AgentReplyScript::reply(Kind kind, int turn) {
    switch (kind) {
        case Kind::text:
            return {kind, kTexts.at(turn % kTexts.size()), {}};
        case Kind::markup:
            return {kind,
                    QStringLiteral("Here is what I found: your plan is *active*, the next invoice is _on the 1st_, "
                                   "and the setting is called `auto-renew`. Details: https://velmora.test/help"),
                    {}};
        case Kind::code:
            return {
                kind,
                QStringLiteral("Paste this into the settings file and restart:\n```json\n{\n  \"autoRenew\": true,\n"
                               "  \"reminderDays\": 3\n}\n```"),
                {}};
        case Kind::longCode:
            return {kind, QString::fromUtf8(kLongCodeAnswer), {}};
        case Kind::reply:
            return {kind, QStringLiteral("About this one: I have noted it and will come back to you today."), {}};
        case Kind::image:
            return {kind, QStringLiteral("This picture shows where to find it."), QStringLiteral("agent-picture.png")};
        case Kind::document:
            return {kind, QStringLiteral("The guide for your first steps."), QStringLiteral("getting-started.pdf")};
        case Kind::voiceNote:
            return {kind, QString(), QStringLiteral("voice-note.m4a")};
        case Kind::call:
            return {kind, QStringLiteral("Sure, I am calling you now."), {}};
    }
    // Reached only for a value outside the enum; it gives a text reply with empty words.
    return {};
}

AgentReply AgentReplyScript::next(const QString &clientText) {
    // The counter moves on even when a keyword decides the kind, so keyword replies also advance
    // the rotation and the text lines.
    const int turn = turn_++;
    // The order of checks decides between groups: "call me about the picture" gets a call, not an
    // image.
    if (mentions(clientText, QStringLiteral("call me|call now|give me a call"))) {
        return reply(Kind::call, turn);
    }
    if (mentions(clientText, QStringLiteral("picture|image|photo|screenshot"))) {
        return reply(Kind::image, turn);
    }
    if (mentions(clientText, QStringLiteral("document|pdf|guide"))) {
        return reply(Kind::document, turn);
    }
    if (mentions(clientText, QStringLiteral("voice|voice note|audio"))) {
        return reply(Kind::voiceNote, turn);
    }
    // Checked before "code|snippet", which would also match "long code", since "code" there is a
    // whole word.
    if (mentions(clientText, QStringLiteral("long code|long snippet"))) {
        return reply(Kind::longCode, turn);
    }
    if (mentions(clientText, QStringLiteral("code|snippet"))) {
        return reply(Kind::code, turn);
    }
    // Example: the tenth message (turn 9) with no keyword gets kTurns[9 % 7 = 2], a code answer.
    return reply(kTurns.at(turn % kTurns.size()), turn);
}
