-- Dogfight: three enemy fighters are on the player's tail over the valley.
--
-- Sides: the player's plane is on team 1 and the enemy fighters on team -1.
-- Two objects are enemies when their teams are negatives of each other and
-- friends when they are equal, so each side is friendly to itself (team 0
-- would be both at once: planes on it shoot each other) and hostile to the
-- other.
--
-- Layout:
--   player    (0, 330, -3200), heading 0, pitch 0: flying along +z over the
--             southern hills, into the valley and on north
--   fighters  (-80, 340, -3800), (0, 360, -3880), (80, 340, -3800), the
--             same heading, 600 to 680 m behind the player; ordered to
--             attack it at once
--
-- Weapons: the player's rocket pods (Tab arms them) carry 40 of the
-- dogfight's own rockets (data/common/dogfight_rockets.txt): slower than the
-- other missions' and far more agile, so that they turn with a fighter, and
-- short-lived, so that one that misses bursts close to it.
--
-- Success: all three fighters destroyed; the level ends 5 s later and the
-- career records the mission (ExitToMenu(0)).
-- Failure: the player's plane destroyed; the level ends 5 s later.
--
-- A pilot who does nothing flies straight on at the middle throttle
-- (100 m/s). The fighters (120 m/s) close in from behind, open fire at
-- about 500 m and bring the plane down some 30 to 45 s after the start;
-- the level ends in failure about 5 s later (under 60 s). Doing nothing is the
-- fastest sure way to lose. Diving at the ground is not: near the ground
-- the plane lifts itself, rolls its wings level and eases into a shallow
-- descent some 30 m above it, out of which Up climbs away. A pilot at
-- full throttle (160 m/s) outruns the fighters. A pilot who throttles right
-- back and circles tightly, the rockets armed and firing, lets the fighters
-- overshoot into the rockets' field of fire and brings the three down within
-- some 15 to 25 s.

-- The messages stand in the upper middle of the screen, over the valley's
-- pale sky and its haze: dark colours read there (4.5:1 and better against
-- the sky), where white and light ones faded into it.
navy = {20, 30, 70}
green = {0, 75, 20}
red = {130, 0, 0}

-- The level.
GameArea({-4000, -300, -4000}, {4000, 2000, 4000})
-- The planes turn back at this box: the length of the valley, north-south.
UserGameArea({-2000, 0, -3900}, {2000, 1200, 3900})
-- The player's plane of this mission, with its dogfight rockets.
RegisterTypes("data\\common\\dogfight_types.txt")
Planet("data\\world\\ground.k7s")
-- The lake east of the base and the woods west of it and on the north-eastern hills.
LoadSce("data\\world\\valley.sce")
-- The sky box faces in their order: right, left, up, down, front, back.
for face, name in ipairs({"right", "left", "up", "down", "front", "back"}) do
  Skybox(face - 1, "data\\sky\\sky_" .. name .. ".jpg")
end
SkyboxParams(3.2, {0, 0, 0}, {0, 0, 0})
FogParams({190, 205, 225}, 2200, 5500)
Light({255, 236, 210}, 1.0, {-40, 40, 0})
-- The sun, where the light comes from: its flare in the sky, 60 m from the
-- sky camera opposite the light's direction.
CreateBackVisual("data\\sky\\sun.k7s", {30, 39, -35}, 1)
Ambient({160, 175, 205}, 0.35)
HUD("data\\hud\\hud.txt")
Music("data\\music\\dogfight.mp3", 0, -3)

-- The shots' and the fighters' explosions, impacts and sounds load here, at
-- the level's start (the last object of a reserve loads its class's), not in
-- the frame of the first hit.
ReserveObjects("bullet", "lbul", 8)
ReserveObjects("plbu", "pbal", 4)
ReserveObjects("rckt", "hawk", 2)

-- The player.
player = CreateObject("usrplane", "dgft", {0, 330, -3200}, {0, 0, 0})
SetIFF(player, 1)
CameraTarget(player)
CameraReset({0, 5, -32})
-- The camera swings 3 m aside in a turn and drops from 5 m above the plane
-- to 1 m below it in a dive, which keeps the plane under the compass.
FreeCam(1, 3, 6, 5)
lost = AddTarget(0, player)

-- The enemy fighters, marked on the HUD.
enemies = {
  CreateObject("aiplane", "fght", {-80, 340, -3800}, {0, 0, 0}),
  CreateObject("aiplane", "fght", {0, 360, -3880}, {0, 0, 0}),
  CreateObject("aiplane", "fght", {80, 340, -3800}, {0, 0, 0}),
}
SetIFF(enemies, -1)
AttackTarget(enemies, player)
AddSpecialTarget(enemies, 1)
won = AddTarget(0, enemies)

-- An x below 0 centres a message on the screen, at any width of the screen.
Message("Dogfight", {-1, 0.3}, navy, 4)
Message("Three fighters on your tail: turn and bring them down", {-1, 0.35}, navy, 6)

-- The ending: a message, its music, then back to the menu.
function Finish(text, color, music, result)
  Message(text, {-1, 0.4}, color, 5)
  Music(music, -1, 0)
  Wait(4)
  -- Fade to black as the level ends.
  FadeScreen()
  Wait(1)
  ExitToMenu(result)
  Wait(10)
end

-- One group per fighter, to tell the pilot each time one falls.
kills = {}
for i = 1, 3 do
  kills[i] = AddTarget(0, enemies[i])
end
down = 0

while true do
  Wait(0.5)
  if Achived(lost) then
    Finish("Your plane is lost", red, "data\\music\\defeat.ogg", 1)
  elseif Achived(won) then
    Finish("All fighters down. Well flown!", green, "data\\music\\victory.ogg", 0)
  else
    local count = 0
    for i = 1, 3 do
      if Achived(kills[i]) then
        count = count + 1
      end
    end
    if count > down then
      down = count
      Message("Fighter down: " .. (3 - down) .. " left", {-1, 0.3}, green, 3)
    end
  end
end
