// The motion command vocabulary: the game's 409 motion command ids with their
// names, the lookup of a name by id and the classification of an id. The checks
// that pin all three are declared in motion_command_names_checks.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace common::motion_command_names {

// A motion command id holds its class byte in bits 24-31 and its command
// number in bits 0-15; bits 16-23 are zero in every id the table names.
inline constexpr unsigned CLASS_BYTE_SHIFT = 24;
// Bits 16-23 belong to neither part, so 0x8001003D splits into the same class byte 0x80 and
// command number 0x003D as 0x8000003D. Only the lookup, which compares whole ids, tells the two
// apart.
inline constexpr std::uint32_t COMMAND_NUMBER_MASK = 0x0000FFFF;

// The class byte of a motion command id: its bits 24-31.
constexpr std::uint8_t class_byte(std::uint32_t id) noexcept {
  // The shift on an unsigned value leaves just eight bits, so the cast loses nothing: 0x8000013C
  // >> 24 is 0x80.
  return static_cast<std::uint8_t>(id >> CLASS_BYTE_SHIFT);
}

// The command number of a motion command id: its bits 0-15.
constexpr std::uint16_t command_number(std::uint32_t id) noexcept {
  // The mask clears the class byte before the narrowing: 0x8000013C & 0x0000FFFF is 0x013C.
  return static_cast<std::uint16_t>(id & COMMAND_NUMBER_MASK);
}

// One row of the vocabulary: a motion command id and its name, a view of
// static text that is never copied.
struct MotionCommandName {
  // The sort and search key. It is compared as an unsigned number, so ids from 0x80000000 up come
  // last in the table.
  std::uint32_t id;
  // Points at a string literal, so it stays valid for the whole run of the program and may be
  // handed out freely.
  std::string_view name;
};

// Every named motion command, strictly ascending by id (so in one block per
// class byte, each block ascending by command number). Command numbers 0x0000
// to 0x019B each name one row, except 0x0115 to 0x0117, which name none. Some
// names are irregular in case or form and are kept exactly as the game has them.
inline constexpr auto MOTION_COMMAND_NAMES = std::to_array<MotionCommandName>({
    {0x00000000, "Invalid"},
    {0x080000A2, "Cancel"},
    {0x080000A9, "CreateShortcutToSelected"},
    {0x080000B5, "EnterChat"},
    {0x080000B6, "ToggleChat"},
    {0x080000B7, "SavePosition"},
    {0x090000A3, "UseSelected"},
    {0x090000A4, "AutosortSelected"},
    {0x090000A5, "DropSelected"},
    {0x090000A6, "GiveSelected"},
    {0x090000A7, "SplitSelected"},
    {0x090000A8, "ExamineSelected"},
    {0x090000AA, "PreviousCompassItem"},
    {0x090000AB, "NextCompassItem"},
    {0x090000AC, "ClosestCompassItem"},
    {0x090000AD, "PreviousSelection"},
    {0x090000AE, "LastAttacker"},
    {0x090000AF, "PreviousFellow"},
    {0x090000B0, "NextFellow"},
    {0x090000B1, "ToggleCombat"},
    {0x090000B8, "OptionsPanel"},
    {0x090000B9, "ResetView"},
    {0x090000C0, "FloorView"},
    {0x090000C2, "PreviousItem"},
    {0x090000C3, "NextItem"},
    {0x090000C4, "ClosestItem"},
    {0x090000C6, "MapView"},
    {0x090000C7, "AutoRun"},
    {0x090000C8, "DecreasePowerSetting"},
    {0x090000C9, "IncreasePowerSetting"},
    {0x090000D5, "FirstPersonView"},
    {0x090000D6, "AllegiancePanel"},
    {0x090000D7, "FellowshipPanel"},
    {0x090000D8, "SpellbookPanel"},
    {0x090000D9, "SpellComponentsPanel"},
    {0x090000DA, "HousePanel"},
    {0x090000DB, "AttributesPanel"},
    {0x090000DC, "SkillsPanel"},
    {0x090000DD, "MapPanel"},
    {0x090000DE, "InventoryPanel"},
    {0x090000E7, "CaptureScreenshotToFile"},
    {0x090000FE, "AutoCreateShortcuts"},
    {0x090000FF, "AutoRepeatAttacks"},
    {0x09000100, "AutoTarget"},
    {0x09000101, "AdvancedCombatInterface"},
    {0x09000102, "IgnoreAllegianceRequests"},
    {0x09000103, "IgnoreFellowshipRequests"},
    {0x09000104, "InvertMouseLook"},
    {0x09000105, "LetPlayersGiveYouItems"},
    {0x09000106, "AutoTrackCombatTargets"},
    {0x09000107, "DisplayTooltips"},
    {0x09000108, "AttemptToDeceivePlayers"},
    {0x09000109, "RunAsDefaultMovement"},
    {0x0900010A, "StayInChatModeAfterSend"},
    {0x0900010B, "RightClickToMouseLook"},
    {0x0900010C, "VividTargetIndicator"},
    {0x0900010D, "SelectSelf"},
    {0x09000110, "PreviousMonster"},
    {0x09000111, "ClosestMonster"},
    {0x09000112, "NextPlayer"},
    {0x09000113, "PreviousPlayer"},
    {0x09000114, "ClosestPlayer"},
    {0x0900011D, "TradePanel"},
    {0x09000154, "CharacterOptionsPanel"},
    {0x09000155, "SoundAndGraphicsPanel"},
    {0x09000156, "HelpfulSpellsPanel"},
    {0x09000157, "HarmfulSpellsPanel"},
    {0x09000158, "CharacterInformationPanel"},
    {0x09000159, "LinkStatusPanel"},
    {0x0900015A, "VitaePanel"},
    {0x0900015B, "ShareFellowshipXP"},
    {0x0900015C, "ShareFellowshipLoot"},
    {0x0900015D, "AcceptCorpseLooting"},
    {0x0900015E, "IgnoreTradeRequests"},
    {0x0900015F, "DisableWeather"},
    {0x09000160, "DisableHouseEffect"},
    {0x09000161, "SideBySideVitals"},
    {0x09000162, "ShowRadarCoordinates"},
    {0x09000163, "ShowSpellDurations"},
    {0x09000164, "MuteOnLosingFocus"},
    {0x09000168, "AllegianceChat"},
    {0x09000169, "AutomaticallyAcceptFellowshipRequests"},
    {0x0900016A, "Reply"},
    {0x0900016B, "MonarchReply"},
    {0x0900016C, "PatronReply"},
    {0x0900016D, "ToggleCraftingChanceOfSuccessDialog"},
    {0x0900016E, "UseClosestUnopenedCorpse"},
    {0x0900016F, "UseNextUnopenedCorpse"},
    {0x09000170, "IssueSlashCommand"},
    {0x0C0000C1, "MouseLook"},
    {0x0D0000B2, "HighAttack"},
    {0x0D0000B3, "MediumAttack"},
    {0x0D0000B4, "LowAttack"},
    {0x0D0000BA, "CameraLeftRotate"},
    {0x0D0000BB, "CameraRightRotate"},
    {0x0D0000BC, "CameraRaise"},
    {0x0D0000BD, "CameraLower"},
    {0x0D0000BE, "CameraCloser"},
    {0x0D0000BF, "CameraFarther"},
    {0x0D0000C5, "ShiftView"},
    {0x1000004A, "Hop"},
    {0x1000004B, "Jumpup"},
    {0x1000004D, "ChestBeat"},
    {0x1000004E, "TippedLeft"},
    {0x1000004F, "TippedRight"},
    {0x10000050, "FallDown"},
    {0x10000051, "Twitch1"},
    {0x10000052, "Twitch2"},
    {0x10000053, "Twitch3"},
    {0x10000054, "Twitch4"},
    {0x10000055, "StaggerBackward"},
    {0x10000056, "StaggerForward"},
    {0x10000057, "Sanctuary"},
    {0x10000058, "ThrustMed"},
    {0x10000059, "ThrustLow"},
    {0x1000005A, "ThrustHigh"},
    {0x1000005B, "SlashHigh"},
    {0x1000005C, "SlashMed"},
    {0x1000005D, "SlashLow"},
    {0x1000005E, "BackhandHigh"},
    {0x1000005F, "BackhandMed"},
    {0x10000060, "BackhandLow"},
    {0x10000061, "Shoot"},
    {0x10000062, "AttackHigh1"},
    {0x10000063, "AttackMed1"},
    {0x10000064, "AttackLow1"},
    {0x10000065, "AttackHigh2"},
    {0x10000066, "AttackMed2"},
    {0x10000067, "AttackLow2"},
    {0x10000068, "AttackHigh3"},
    {0x10000069, "AttackMed3"},
    {0x1000006A, "AttackLow3"},
    {0x1000006B, "HeadThrow"},
    {0x1000006C, "FistSlam"},
    {0x1000006D, "BreatheFlame"},
    {0x1000006E, "SpinAttack"},
    {0x1000006F, "MagicPowerUp01"},
    {0x10000070, "MagicPowerUp02"},
    {0x10000071, "MagicPowerUp03"},
    {0x10000072, "MagicPowerUp04"},
    {0x10000073, "MagicPowerUp05"},
    {0x10000074, "MagicPowerUp06"},
    {0x10000075, "MagicPowerUp07"},
    {0x10000076, "MagicPowerUp08"},
    {0x10000077, "MagicPowerUp09"},
    {0x10000078, "MagicPowerUp10"},
    {0x1000009C, "EnterGame"},
    {0x1000009D, "ExitGame"},
    {0x1000009E, "OnCreation"},
    {0x1000009F, "OnDestruction"},
    {0x100000A0, "EnterPortal"},
    {0x100000A1, "ExitPortal"},
    {0x100000CD, "SpecialAttack1"},
    {0x100000CE, "SpecialAttack2"},
    {0x100000CF, "SpecialAttack3"},
    {0x100000D0, "MissileAttack1"},
    {0x100000D1, "MissileAttack2"},
    {0x100000D2, "MissileAttack3"},
    {0x100000E2, "Blink"},
    {0x100000E3, "Bite"},
    {0x1000010E, "SkillHealSelf"},
    {0x1000010F, "SkillHealOther"},
    {0x1000011E, "LogOut"},
    {0x1000011F, "DoubleSlashLow"},
    {0x10000120, "DoubleSlashMed"},
    {0x10000121, "DoubleSlashHigh"},
    {0x10000122, "TripleSlashLow"},
    {0x10000123, "TripleSlashMed"},
    {0x10000124, "TripleSlashHigh"},
    {0x10000125, "DoubleThrustLow"},
    {0x10000126, "DoubleThrustMed"},
    {0x10000127, "DoubleThrustHigh"},
    {0x10000128, "TripleThrustLow"},
    {0x10000129, "TripleThrustMed"},
    {0x1000012A, "TripleThrustHigh"},
    {0x1000012B, "MagicPowerUp01Purple"},
    {0x1000012C, "MagicPowerUp02Purple"},
    {0x1000012D, "MagicPowerUp03Purple"},
    {0x1000012E, "MagicPowerUp04Purple"},
    {0x1000012F, "MagicPowerUp05Purple"},
    {0x10000130, "MagicPowerUp06Purple"},
    {0x10000131, "MagicPowerUp07Purple"},
    {0x10000132, "MagicPowerUp08Purple"},
    {0x10000133, "MagicPowerUp09Purple"},
    {0x10000134, "MagicPowerUp10Purple"},
    {0x1000013A, "HouseRecall"},
    {0x10000153, "LifestoneRecall"},
    {0x10000165, "Fishing"},
    {0x10000166, "MarketplaceRecall"},
    {0x10000167, "EnterPKLite"},
    {0x10000171, "AllegianceHometownRecall"},
    {0x10000172, "PKArenaRecall"},
    {0x10000173, "OffhandSlashHigh"},
    {0x10000174, "OffhandSlashMed"},
    {0x10000175, "OffhandSlashLow"},
    {0x10000176, "OffhandThrustHigh"},
    {0x10000177, "OffhandThrustMed"},
    {0x10000178, "OffhandThrustLow"},
    {0x10000179, "OffhandDoubleSlashLow"},
    {0x1000017A, "OffhandDoubleSlashMed"},
    {0x1000017B, "OffhandDoubleSlashHigh"},
    {0x1000017C, "OffhandTripleSlashLow"},
    {0x1000017D, "OffhandTripleSlashMed"},
    {0x1000017E, "OffhandTripleSlashHigh"},
    {0x1000017F, "OffhandDoubleThrustLow"},
    {0x10000180, "OffhandDoubleThrustMed"},
    {0x10000181, "OffhandDoubleThrustHigh"},
    {0x10000182, "OffhandTripleThrustLow"},
    {0x10000183, "OffhandTripleThrustMed"},
    {0x10000184, "OffhandTripleThrustHigh"},
    {0x10000185, "OffhandKick"},
    {0x10000186, "AttackHigh4"},
    {0x10000187, "AttackMed4"},
    {0x10000188, "AttackLow4"},
    {0x10000189, "AttackHigh5"},
    {0x1000018A, "AttackMed5"},
    {0x1000018B, "AttackLow5"},
    {0x1000018C, "AttackHigh6"},
    {0x1000018D, "AttackMed6"},
    {0x1000018E, "AttackLow6"},
    {0x1000018F, "PunchFastHigh"},
    {0x10000190, "PunchFastMed"},
    {0x10000191, "PunchFastLow"},
    {0x10000192, "PunchSlowHigh"},
    {0x10000193, "PunchSlowMed"},
    {0x10000194, "PunchSlowLow"},
    {0x10000195, "OffhandPunchFastHigh"},
    {0x10000196, "OffhandPunchFastMed"},
    {0x10000197, "OffhandPunchFastLow"},
    {0x10000198, "OffhandPunchSlowHigh"},
    {0x10000199, "OffhandPunchSlowMed"},
    {0x1000019A, "OffhandPunchSlowLow"},
    {0x1000019B, "WoahDuplicate2"},
    {0x1200009B, "YMCA"},
    {0x120000D4, "Flatulence"},
    {0x120000DF, "Demonet"},
    {0x1300004C, "Cheer"},
    {0x13000079, "ShakeFist"},
    {0x1300007A, "Beckon"},
    {0x1300007B, "BeSeeingYou"},
    {0x1300007C, "BlowKiss"},
    {0x1300007D, "BowDeep"},
    {0x1300007E, "ClapHands"},
    {0x1300007F, "Cry"},
    {0x13000080, "Laugh"},
    {0x13000081, "MimeEat"},
    {0x13000082, "MimeDrink"},
    {0x13000083, "Nod"},
    {0x13000084, "Point"},
    {0x13000085, "ShakeHead"},
    {0x13000086, "Shrug"},
    {0x13000087, "Wave"},
    {0x13000088, "Akimbo"},
    {0x13000089, "HeartyLaugh"},
    {0x1300008A, "Salute"},
    {0x1300008B, "ScratchHead"},
    {0x1300008C, "SmackHead"},
    {0x1300008D, "TapFoot"},
    {0x1300008E, "WaveHigh"},
    {0x1300008F, "WaveLow"},
    {0x13000090, "YawnStretch"},
    {0x13000091, "Cringe"},
    {0x13000092, "Kneel"},
    {0x13000093, "Plead"},
    {0x13000094, "Shiver"},
    {0x13000095, "Shoo"},
    {0x13000096, "Slouch"},
    {0x13000097, "Spit"},
    {0x13000098, "Surrender"},
    {0x13000099, "Woah"},
    {0x1300009A, "Winded"},
    {0x130000CA, "Pray"},
    {0x130000CB, "Mock"},
    {0x130000CC, "Teapot"},
    {0x13000119, "WarmHands"},
    {0x13000135, "Helper"},
    {0x1300014A, "NudgeLeft"},
    {0x1300014B, "NudgeRight"},
    {0x1300014C, "PointLeft"},
    {0x1300014D, "PointRight"},
    {0x1300014E, "PointDown"},
    {0x1300014F, "Knock"},
    {0x13000150, "ScanHorizon"},
    {0x13000151, "DrudgeDance"},
    {0x13000152, "HaveASeat"},
    {0x2000003A, "StopTurning"},
    {0x2500003B, "Jump"},
    {0x40000004, "Stop"},
    {0x40000008, "Fallen"},
    {0x40000009, "Interpolating"},
    {0x4000000A, "Hover"},
    {0x4000000B, "On"},
    {0x4000000C, "Off"},
    {0x40000011, "Dead"},
    {0x40000015, "Falling"},
    {0x40000016, "Reload"},
    {0x40000017, "Unload"},
    {0x40000018, "Pickup"},
    {0x40000019, "StoreInBackpack"},
    {0x4000001A, "Eat"},
    {0x4000001B, "Drink"},
    {0x4000001C, "Reading"},
    {0x4000001D, "JumpCharging"},
    {0x4000001E, "AimLevel"},
    {0x4000001F, "AimHigh15"},
    {0x40000020, "AimHigh30"},
    {0x40000021, "AimHigh45"},
    {0x40000022, "AimHigh60"},
    {0x40000023, "AimHigh75"},
    {0x40000024, "AimHigh90"},
    {0x40000025, "AimLow15"},
    {0x40000026, "AimLow30"},
    {0x40000027, "AimLow45"},
    {0x40000028, "AimLow60"},
    {0x40000029, "AimLow75"},
    {0x4000002A, "AimLow90"},
    {0x4000002B, "MagicBlast"},
    {0x4000002C, "MagicSelfHead"},
    {0x4000002D, "MagicSelfHeart"},
    {0x4000002E, "MagicBonus"},
    {0x4000002F, "MagicClap"},
    {0x40000030, "MagicHarm"},
    {0x40000031, "MagicHeal"},
    {0x40000032, "MagicThrowMissile"},
    {0x40000033, "MagicRecoilMissile"},
    {0x40000034, "MagicPenalty"},
    {0x40000035, "MagicTransfer"},
    {0x40000036, "MagicVision"},
    {0x40000037, "MagicEnchantItem"},
    {0x40000038, "MagicPortal"},
    {0x40000039, "MagicPray"},
    {0x400000D3, "CastSpell"},
    {0x400000E0, "UseMagicStaff"},
    {0x400000E1, "UseMagicWand"},
    {0x400000E4, "TwitchSubstate1"},
    {0x400000E5, "TwitchSubstate2"},
    {0x400000E6, "TwitchSubstate3"},
    {0x40000136, "Pickup5"},
    {0x40000137, "Pickup10"},
    {0x40000138, "Pickup15"},
    {0x40000139, "Pickup20"},
    {0x41000003, "Ready"},
    {0x41000012, "Crouch"},
    {0x41000013, "Sitting"},
    {0x41000014, "Sleeping"},
    {0x420000F9, "ATOYOT"},
    {0x430000EA, "ShakeFistState"},
    {0x430000EB, "PrayState"},
    {0x430000EC, "BowDeepState"},
    {0x430000ED, "ClapHandsState"},
    {0x430000EE, "CrossArmsState"},
    {0x430000EF, "ShiverState"},
    {0x430000F0, "PointState"},
    {0x430000F1, "WaveState"},
    {0x430000F2, "AkimboState"},
    {0x430000F3, "SaluteState"},
    {0x430000F4, "ScratchHeadState"},
    {0x430000F5, "TapFootState"},
    {0x430000F6, "LeanState"},
    {0x430000F7, "KneelState"},
    {0x430000F8, "PleadState"},
    {0x430000FA, "SlouchState"},
    {0x430000FB, "SurrenderState"},
    {0x430000FC, "WoahState"},
    {0x430000FD, "WindedState"},
    {0x43000118, "SnowAngelState"},
    {0x4300011A, "CurtseyState"},
    {0x4300011B, "AFKState"},
    {0x4300011C, "MeditateState"},
    {0x4300013D, "SitState"},
    {0x4300013E, "SitCrossleggedState"},
    {0x4300013F, "SitBackState"},
    {0x43000140, "PointLeftState"},
    {0x43000141, "PointRightState"},
    {0x43000142, "TalktotheHandState"},
    {0x43000143, "PointDownState"},
    {0x43000144, "DrudgeDanceState"},
    {0x43000145, "PossumState"},
    {0x43000146, "ReadState"},
    {0x43000147, "ThinkerState"},
    {0x43000148, "HaveASeatState"},
    {0x43000149, "AtEaseState"},
    {0x44000007, "RunForward"},
    {0x45000005, "WalkForward"},
    {0x45000006, "WalkBackwards"},
    {0x6500000D, "TurnRight"},
    {0x6500000E, "TurnLeft"},
    {0x6500000F, "SideStepRight"},
    {0x65000010, "SideStepLeft"},
    {0x8000003C, "HandCombat"},
    {0x8000003D, "NonCombat"},
    {0x8000003E, "SwordCombat"},
    {0x8000003F, "BowCombat"},
    {0x80000040, "SwordShieldCombat"},
    {0x80000041, "CrossbowCombat"},
    {0x80000042, "UnusedCombat"},
    {0x80000043, "SlingCombat"},
    {0x80000044, "TwoHandedSwordCombat"},
    {0x80000045, "TwoHandedStaffCombat"},
    {0x80000046, "DualWieldCombat"},
    {0x80000047, "ThrownWeaponCombat"},
    {0x80000048, "Graze"},
    {0x80000049, "Magic"},
    {0x800000E8, "BowNoAmmo"},
    {0x800000E9, "CrossBowNoAmmo"},
    {0x8000013B, "AtlatlCombat"},
    {0x8000013C, "ThrownShieldCombat"},
    {0x85000001, "HoldRun"},
    {0x85000002, "HoldSidestep"},
});

// The index i of the first pair of adjacent rows whose ids do not ascend
// strictly (row i's id >= row i + 1's id, as unsigned numbers), or nothing.
constexpr std::optional<std::size_t> first_unsorted_pair(
    std::span<const MotionCommandName> rows) noexcept {
  // Writing the bound as index + 1 < size keeps an empty span right: 0 + 1 < 0 is false and
  // nothing is read, where size - 1 would wrap to a huge number. A single row has no pair and
  // passes as well.
  for (std::size_t index = 0; index + 1 < rows.size(); ++index) {
    // Equal ids count as unsorted too, so this one test catches both a swapped pair and an id
    // entered twice.
    if (rows[index].id >= rows[index + 1].id) return index;
  }
  // Each adjacent pair ascends, and since < is transitive the whole span does.
  return std::nullopt;
}

// Adding or removing a row means changing this number, and the counts in the tests with it. The
// lookup also leans on the table not being empty, since it reads a row without testing for one.
static_assert(MOTION_COMMAND_NAMES.size() == 409);
// A row put in the wrong place breaks the build here, before a search could miss it.
static_assert(!first_unsorted_pair(MOTION_COMMAND_NAMES).has_value(),
              "motion_command_name searches by halves and needs strictly ascending ids");

// The name of the row whose id equals `id` in all 32 bits, or nothing. A binary
// search: at most ten id comparisons, then one equality test.
constexpr std::optional<std::string_view> motion_command_name(std::uint32_t id) noexcept {
  // A row holding `id`, if any, lies in [first, first + count).
  std::size_t first = 0;
  // Starts with the whole table. When the larger part is kept each time, the range shrinks from
  // 409 to 205, 103, 52, 26, 13, 7, 4, 2 and 1 rows.
  std::size_t count = MOTION_COMMAND_NAMES.size();
  // Stops at one candidate and leaves the equality test until after the loop, so a hit in the
  // middle does not end the search early.
  while (count > 1) {
    // With count at least 2, half lies between 1 and count - 1. The row at first + half is
    // therefore inside the range, and either branch makes the range smaller, so the loop ends.
    const std::size_t half = count / 2;
    // The comparison must be <= so that a row equal to `id` stays in the range. With <, an exact
    // hit on the middle row would take the other branch and be thrown away.
    if (MOTION_COMMAND_NAMES[first + half].id <= id) {
      first += half;
      // Keeps the middle row and those after it. With an odd count this is the larger part: of 409
      // rows, half is 204 and 205 remain.
      count -= half;
    } else {
      // The middle row's id is greater than `id`, and so are the ids after it, so only the rows
      // before it can match.
      count = half;
    }
  }
  // The loop ends on the last row whose id is not above the one sought, which need not be a match.
  // Id 0x00000001 ends on the row of id 0, and 0xFFFFFFFF ends on the last row, 0x85000002; both
  // give nothing. As the first row has id 0, no id lies below the table.
  if (MOTION_COMMAND_NAMES[first].id != id) return std::nullopt;
  // Returns the table's own view, so callers share the literal's characters and nothing is
  // allocated.
  return MOTION_COMMAND_NAMES[first].name;
}

// The eighteen classes a motion command id falls into, in their fixed order.
enum class MotionCommandClass : std::uint8_t {
  // Given to id 0 alone. Other unknown ids are classed by their class byte or become Misc, so this
  // is not a general mark for a bad id.
  Invalid,
  // Class byte 0x80, with or without a row.
  Stance,
  // Class bytes 0x44 and 0x45, and whatever 0x40 has left once the Aim and Magic names are taken
  // out. That remainder is broad: Dead, Eat and Pickup fall here as well.
  Locomotion,
  // Class byte 0x65, which holds the side steps as well as the turns.
  Turn,
  // The single id JUMP_ID. Jumpup and JumpCharging are classed by their own class bytes, as Action
  // and Locomotion.
  Jump,
  // Class byte 0x20. The command named "Stop", 0x40000004, is not in this class: its class byte
  // 0x40 makes it Locomotion.
  Stop,
  // Class byte 0x85, whose named rows are HoldRun and HoldSidestep.
  HoldKey,
  // Decided by a name that starts with "Aim", so an id without a row can never get it.
  Aim,
  // Needs class byte 0x40 and a name that starts with "Magic". MagicPowerUp01 has class byte 0x10
  // and is an Action.
  MagicGesture,
  // Class byte 0x41: Ready, Crouch, Sitting and Sleeping in the table.
  Posture,
  // Class byte 0x43. Its names end in "State", which tells ShakeFistState here from ShakeFist
  // among the quick emotes.
  StateEmote,
  // Class byte 0x13.
  QuickEmote,
  UiPanel,
  // What class byte 0x10 gives when attack_height_class finds no name, no attack word or no height
  // word.
  Action,
  // This class and the two after it come only from attack_height_class, and so only under class
  // byte 0x10.
  AttackHigh,
  AttackMedium,
  AttackLow,
  // The fallback for class bytes without a rule of their own, such as 0x08 and 0x42, and for ids
  // of class byte 0x25 other than Jump.
  Misc,
};

// The class's variant name exactly as declared ("AttackMedium"); its debug form.
constexpr std::string_view debug_name(MotionCommandClass motion_class) noexcept {
  // There is no default label, so a compiler that warns about unhandled enumerators can point at a
  // class added without a name here.
  switch (motion_class) {
    case MotionCommandClass::Invalid: return "Invalid";
    case MotionCommandClass::Stance: return "Stance";
    case MotionCommandClass::Locomotion: return "Locomotion";
    case MotionCommandClass::Turn: return "Turn";
    case MotionCommandClass::Jump: return "Jump";
    case MotionCommandClass::Stop: return "Stop";
    case MotionCommandClass::HoldKey: return "HoldKey";
    case MotionCommandClass::Aim: return "Aim";
    case MotionCommandClass::MagicGesture: return "MagicGesture";
    case MotionCommandClass::Posture: return "Posture";
    case MotionCommandClass::StateEmote: return "StateEmote";
    case MotionCommandClass::QuickEmote: return "QuickEmote";
    case MotionCommandClass::UiPanel: return "UiPanel";
    case MotionCommandClass::Action: return "Action";
    case MotionCommandClass::AttackHigh: return "AttackHigh";
    case MotionCommandClass::AttackMedium: return "AttackMedium";
    case MotionCommandClass::AttackLow: return "AttackLow";
    case MotionCommandClass::Misc: return "Misc";
  }
  // Reached only by a value cast from outside the enumerators, such as 18. The enum has a fixed
  // underlying type, so such a value is legal to hold and still needs an answer.
  return "MotionCommandClass(?)";
}

// Ids the classification singles out before looking at the class byte.
inline constexpr std::uint32_t INVALID_ID = 0x00000000;
// Compared as a whole id, because class byte 0x25 has no case in the switch: without this rule
// Jump would come out as Misc.
inline constexpr std::uint32_t JUMP_ID = 0x2500003B;

// The class of an attack-like command of class byte 0x10 from its name (or its
// absence): an attack word and then the first height word decide.
constexpr MotionCommandClass attack_height_class(std::optional<std::string_view> name) noexcept {
  // An id of class byte 0x10 that has no row, such as 0x10000115, is still an Action.
  if (!name) return MotionCommandClass::Action;
  // The words are looked for anywhere in the name and with exact case, so
  // "OffhandDoubleThrustHigh" matches through "Thrust". "BackhandHigh" holds none of them and
  // stays Action in spite of its height word.
  constexpr std::array<std::string_view, 5> attack_words{"Attack", "Slash", "Thrust", "Punch",
                                                         "Kick"};
  bool has_attack_word = false;
  for (const std::string_view word : attack_words) {
    if (name->contains(word)) {
      has_attack_word = true;
      break;
    }
  }
  // Must come before the height tests, or BackhandHigh, BackhandMed and BackhandLow would be taken
  // for attack heights.
  if (!has_attack_word) return MotionCommandClass::Action;
  if (name->contains("High")) return MotionCommandClass::AttackHigh;
  // Looks for the short form because the names of this class byte use it, as in AttackMed4.
  if (name->contains("Med")) return MotionCommandClass::AttackMedium;
  // Exact case matters here: "Slow" holds "low" but not "Low", so PunchSlowHigh and PunchSlowMed
  // carry one height word each, and PunchSlowLow matches by its ending.
  if (name->contains("Low")) return MotionCommandClass::AttackLow;
  // An attack word without a height, as in SpinAttack, MissileAttack1 or OffhandKick.
  return MotionCommandClass::Action;
}

// The class of any 32-bit id; the first rule that applies decides: the exact
// ids 0 and Jump, class byte 0x20, an "Aim" name, then the class byte (with the
// name deciding within 0x40 and 0x10). Ids no rule names are Misc.
constexpr MotionCommandClass motion_command_class(std::uint32_t id) noexcept {
  // Id 0 has a row, but its class byte 0x00 has no case below, so without this line it would be
  // Misc.
  if (id == INVALID_ID) return MotionCommandClass::Invalid;
  if (id == JUMP_ID) return MotionCommandClass::Jump;
  const std::uint8_t byte = class_byte(id);
  // The class byte settles this without a name, so 0x20FFFFFF is Stop although no row holds it,
  // and the search is skipped.
  if (byte == 0x20) return MotionCommandClass::Stop;
  // Searched once and used by the Aim rule, the Magic rule and attack_height_class. It is empty
  // for an id without a row, so each use has to allow for that.
  const std::optional<std::string_view> name = motion_command_name(id);
  // Has to run before the switch: the Aim rows carry class byte 0x40, whose case would make them
  // Locomotion. For example, 0x4000001E (AimLevel) leaves here.
  if (name && name->starts_with("Aim")) return MotionCommandClass::Aim;
  switch (byte) {
    case 0x80: return MotionCommandClass::Stance;
    case 0x85: return MotionCommandClass::HoldKey;
    case 0x40:
      // The name must start with "Magic", not merely hold it: UseMagicStaff (0x400000E0) is
      // Locomotion, as is an id of this class byte without a row.
      return name && name->starts_with("Magic") ? MotionCommandClass::MagicGesture
                                                : MotionCommandClass::Locomotion;
    case 0x44:
    case 0x45: return MotionCommandClass::Locomotion;
    case 0x65: return MotionCommandClass::Turn;
    case 0x41: return MotionCommandClass::Posture;
    case 0x43: return MotionCommandClass::StateEmote;
    case 0x13: return MotionCommandClass::QuickEmote;
    case 0x90: return MotionCommandClass::UiPanel;
    // Passes on the name already found, or its absence, so the helper needs no search of its own.
    case 0x10: return attack_height_class(name);
    // Also catches class bytes that no row uses, so the function has an answer for each 32-bit
    // value: 0xDEADBEEF has class byte 0xDE and is Misc.
    default: return MotionCommandClass::Misc;
  }
}

}  // namespace common::motion_command_names
