-- The bomber: an enemy bomber crosses the valley from west to east over the
-- lake; bring it down before it gets away.
--
-- Sides: the player's plane is on team 1, every enemy on team -1.
--
-- Layout:
--   player    (-1500, 380, -1400), heading 0: flying along +z towards the
--             bomber's route, which it crosses about 12 s after the start
--   bomber    starts at (-1600, 260, -150) heading east (+x) and flies its
--             walk path "bomber route" (data\world\routes.sce) at 40 m/s:
--             over the lake at 160 m, then climbing away to (2800, 280,
--             -150), which it reaches about 110 s after the start. Its
--             parts: the hull, the engines, a rocket turret on top and a
--             plasma gun in the tail; each takes hits of its own
--   robots    three, walking the rounds "north patrol" and "west patrol"
--             around the lake; they shoot at a plane that comes low
--   battery   a torpedo battery on the lake's west shore, (250, 0, -150),
--             its ramp turned over the water: it launches torpedoes into
--             the lake while the player is within 700 m
--   clouds    scattered over the valley at 500 to 700 m
--   meteors   a swarm of drifting rocks north-west of the route, at 450
--             to 650 m: they can be shot to pieces and are best not rammed
-- The bomber's parts are marked on the HUD and are what the player's
-- rockets lock on to; the robots and the battery are not marked.
--
-- Success: every part of the bomber destroyed; the level ends 5 s later and
-- the career records the mission (ExitToMenu(0)).
-- Failure: the player's plane destroyed, the bomber at the end of its
-- route, or the bomber not down 115 s after the start; the level ends 5 s
-- later. A bomber whose engines are shot away stops where it is and never
-- reaches the end of its route: while a gun of it still fights, the time
-- ends the level.

-- The messages stand in the upper middle of the screen, over the valley's
-- pale sky and its haze: dark colours read there (4.5:1 and better against
-- the sky), where white and light ones faded into it.
navy = {20, 30, 70}
green = {0, 75, 20}
red = {130, 0, 0}

-- The level.
GameArea({-4000, -300, -4000}, {4000, 2000, 4000})
UserGameArea({-2500, 0, -2500}, {3000, 1200, 2000})
RegisterTypes("data\\common\\lake_types.txt")
Planet("data\\world\\ground.k7s")
-- The lake east of the base and the woods west of it and on the north-eastern hills.
LoadSce("data\\world\\valley.sce")
-- The routes of the bomber and of the robots.
LoadSce("data\\world\\routes.sce")
-- The sky box faces in their order: right, left, up, down, front, back.
for face, name in ipairs({"right", "left", "up", "down", "front", "back"}) do
  Skybox(face - 1, "data\\sky\\sky_" .. name .. ".dds")
end
SkyboxParams(3.2, {0, 0, 0}, {0, 0, 0})
FogParams({200, 208, 220}, 2000, 5000)
Light({255, 232, 200}, 1.0, {-30, 35, 0})
Ambient({170, 175, 195}, 0.4)
HUD("data\\hud\\hud.txt")
Music("data\\music\\mission.ogg", 0, -3)

-- The shots' explosions, impacts and sounds load here, at the level's
-- start (the last object of a reserve loads its class's), not in the frame
-- of the first hit.
ReserveObjects("bullet", "lbul", 8)
ReserveObjects("plbu", "pbal", 4)
ReserveObjects("rckt", "hawk", 2)

-- Clouds and meteors: generated where the pilot looks, from the pooled
-- objects.
ReserveObjects("clou", "puff", 12)
ReserveObjects("mete", "rock", 10)
for i = 0, 5 do
  for j = 0, 4 do
    local x = -2000 + i * 900 + (j % 2) * 350
    local z = -1800 + j * 850
    CreateObject("clou", "puff", {x, 520 + ((i + j) % 3) * 80, z}, {i * 40, 0, 0})
  end
end
for i = 0, 4 do
  for j = 0, 3 do
    CreateObject("mete", "rock", {-1700 + i * 170 + j * 60, 450 + ((i * 3 + j) % 4) * 60, 300 + j * 180 + i * 40},
                 {i * 70, j * 25, 0})
  end
end

-- The bomber and the patrolling robots, on their routes.
units = CreateObjectsFromSce("data\\world\\lake_units.sce")
bomber = units["bomber"]
robots = {units["north robot 1"], units["north robot 2"], units["west robot"]}
SetIFF(bomber, -1)
SetIFF(robots, -1)
parts = GetSubObjects(bomber)
AddSpecialTarget(parts, 1)
won = AddTarget(0, bomber)

battery = CreateObject("buil", "tbat", {250, 0, -150}, {90, 0, 0})
SetIFF(battery, -1)
-- The bomber's escort on the ground is unmarked: the pilot's rockets lock
-- on to the bomber's parts only.
RemoveSpecialTarget(robots, 0)
RemoveSpecialTarget(battery, 0)

-- The player, last: the enemies are in place when its first scan comes.
player = CreateObject("usrplane", "demo", {-1500, 380, -1400}, {0, 0, 0})
SetIFF(player, 1)
CameraTarget(player)
CameraReset({0, 5, -32})
-- The camera swings 3 m aside in a turn and drops from 5 m above the plane
-- to 1 m below it in a dive, which keeps the plane under the compass.
FreeCam(1, 3, 6, 5)
lost = AddTarget(0, player)

-- An x below 0 centres a message on the screen, at any width of the screen.
Message("The bomber", {-1, 0.3}, navy, 4)
Message("Bring down the bomber before it crosses the valley. Tab: rockets", {-1, 0.35}, navy, 6)

function Finish(text, color, music, result)
  Message(text, {-1, 0.4}, color, 5)
  Music(music, -1, 0)
  Wait(5)
  ExitToMenu(result)
  Wait(10)
end

-- The bomber is at the end of its route some 110 s after the start; by
-- then it is down or the mission is lost, wherever it is.
out_of_time = false
function OutOfTime()
  out_of_time = true
  KillTimer("OutOfTime")
end
Timer("OutOfTime", 115)

while true do
  Wait(0.5)
  if Achived(lost) then
    Finish("Your plane is lost", red, "data\\music\\defeat.ogg", 1)
  elseif Achived(won) then
    Finish("The bomber is down. Well flown!", green, "data\\music\\victory.ogg", 0)
  elseif GetPosition(bomber)[1] >= 2790 then
    Finish("The bomber got away", red, "data\\music\\defeat.ogg", 1)
  elseif out_of_time then
    Finish("Too late: the bomber is not down", red, "data\\music\\defeat.ogg", 1)
  end
end
