-- Shore battery: the player mans the cannon on the lake's north shore and
-- holds it against a raid of enemy fighters.
--
-- Sides: the cannon is on team 1, the fighters on team -1.
--
-- Layout:
--   cannon    (600, 0, 250), heading 180: looking south over the lake. The
--             stick turns the gun, "fire" shoots plasma shells, "fire
--             secondary" rockets; the camera sits behind the gun
--   fighters  three, from (500, 320, -2600), (600, 340, -2700) and (700,
--             320, -2600), heading 0: they fly north up the valley and
--             attack the cannon, reaching it some 25 s after the start
--
-- Success: the three fighters destroyed within two minutes; the level ends
-- 5 s later and the career records the mission (ExitToMenu(0)).
-- Failure: the cannon destroyed, or a fighter still flying two minutes
-- after the start (the bombers behind the raid are then on their way); the
-- level ends 5 s later. A pilot who never fires loses at 125 s.

-- The messages stand in the upper middle of the screen, over the valley's
-- pale sky and its haze: dark colours read there (4.5:1 and better against
-- the sky), where white and light ones faded into it.
navy = {20, 30, 70}
green = {0, 75, 20}
red = {130, 0, 0}

-- The level.
GameArea({-4000, -300, -4000}, {4000, 2000, 4000})
UserGameArea({-2500, 0, -3000}, {3000, 1200, 2500})
RegisterTypes("data\\common\\lake_types.txt")
RegisterTypes("data\\common\\shore_types.txt")
Planet("data\\world\\ground.k7s")
-- The lake east of the base and the woods west of it and on the north-eastern hills.
LoadSce("data\\world\\valley.sce")
-- The sky box faces in their order: right, left, up, down, front, back.
for face, name in ipairs({"right", "left", "up", "down", "front", "back"}) do
  Skybox(face - 1, "data\\sky\\sky_" .. name .. ".dds")
end
SkyboxParams(3.2, {0, 0, 0}, {0, 0, 0})
-- Evening light over the lake.
FogParams({225, 200, 180}, 1800, 4800)
Light({255, 210, 160}, 1.0, {-20, 15, 0})
Ambient({175, 160, 170}, 0.4)
HUD("data\\hud\\hud.txt")
Music("data\\music\\mission.ogg", 0, -3)

-- The shots' and the fighters' explosions, impacts and sounds load here, at
-- the level's start (the last object of a reserve loads its class's), not in
-- the frame of the first hit.
ReserveObjects("bullet", "lbul", 8)
ReserveObjects("plbu", "pbal", 4)
ReserveObjects("rckt", "hawk", 2)

-- Clouds over the lake.
ReserveObjects("clou", "puff", 8)
for i = 0, 4 do
  for j = 0, 3 do
    CreateObject("clou", "puff", {-400 + i * 500 + (j % 2) * 200, 450 + ((i + j) % 3) * 90, -2400 + j * 700},
                 {i * 50, 0, 0})
  end
end

-- The cannon, the player's post.
cannon = CreateObject("usrc", "shor", {600, 0, 250}, {180, 0, 0})
SetIFF(cannon, 1)
lost = AddTarget(0, cannon)

-- The raid.
enemies = {
  CreateObject("aiplane", "fght", {500, 320, -2600}, {0, 0, 0}),
  CreateObject("aiplane", "fght", {600, 340, -2700}, {0, 0, 0}),
  CreateObject("aiplane", "fght", {700, 320, -2600}, {0, 0, 0}),
}
SetIFF(enemies, -1)
AttackTarget(enemies, cannon)
AddSpecialTarget(enemies, 1)
won = AddTarget(0, enemies)

-- An x below 0 centres a message on the screen, at any width of the screen.
Message("Shore battery", {-1, 0.3}, navy, 4)
Message("Bring down the three fighters within two minutes", {-1, 0.35}, navy, 6)

function Finish(text, color, music, result)
  Message(text, {-1, 0.4}, color, 5)
  Music(music, -1, 0)
  Wait(5)
  ExitToMenu(result)
  Wait(10)
end

kills = {}
for i = 1, 3 do
  kills[i] = AddTarget(0, enemies[i])
end
down = 0
-- Two minutes of level time, then the bombers are on their way.
out_of_time = false
function OutOfTime()
  out_of_time = true
  KillTimer("OutOfTime")
end
Timer("OutOfTime", 120)

while true do
  Wait(0.5)
  if Achived(lost) then
    Finish("The cannon is lost", red, "data\\music\\defeat.ogg", 1)
  elseif Achived(won) then
    Finish("The raid is beaten off. Well done!", green, "data\\music\\victory.ogg", 0)
  elseif out_of_time then
    Finish("Too late: the bombers are coming", red, "data\\music\\defeat.ogg", 1)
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
