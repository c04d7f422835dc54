#include "Tovra/Kit/EnvironmentPill.h"

namespace tovra {

EnvironmentPill::EnvironmentPill(const ConnectionProfile &profile, bool compact) : m_compact(compact)
{
    setProfile(profile);
}

void EnvironmentPill::setProfile(const ConnectionProfile &profile)
{
    set(textOf(profile, m_compact), inkOf(profile), profile.readOnly ? "lock.fill" : "");
    setToolTip(profile.readOnly ? "Read-only connection" : "");
}

QString EnvironmentPill::textOf(const ConnectionProfile &profile, bool compact)
{
    const QString location = profile.isOnline() ? "ONLINE" : "LOCAL";
    // A local connection on this machine is said once, not "LOCAL · LOCAL".
    if (profile.environment == ConnectionEnvironment::none
        || (profile.environment == ConnectionEnvironment::local && !profile.isOnline()))
        return location;
    return compact ? enumCase(profile.environment).shortLabel : label(profile.environment).toUpper() + " · " + location;
}

Ink EnvironmentPill::inkOf(const ConnectionProfile &profile)
{
    const ColorTag tag = enumCase(profile.environment).defaultColor;
    return tag == ColorTag::none ? Palette::secondary : Palette::ink(tag);
}

} // namespace tovra
