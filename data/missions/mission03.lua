-- Ground base: destroy the four buildings of the enemy base in the valley.
--
-- Sides: the player's plane is on team 1, everything of the base on team -1
-- (enemies are each other's negatives; each side is friendly to itself).
--
-- Layout (the valley floor is flat at height 0 within 900 m of the centre;
-- the lake lies east of the base around (600, 0, -150)):
--   player     (0, 250, -900), heading 0, pitch 0: flying along +z toward
--              the base, which lies 1.3 to 1.6 km ahead
--   buildings  (-120, 0, 420), (60, 0, 380), (-40, 0, 600), (140, 0, 560)
--   turrets    (-220, 0, 500), (240, 0, 460), (40, 0, 760), (-20, 0, 250):
--              laser guns that turn toward the player and shoot within
--              500 m while the base is in the pilot's view (a pilot who
--              dives at the base is under fire; one who flies level over it
--              at 250 m, looking at the horizon, is not)
--   robots     (-60, 0, 480), (100, 0, 470), (40, 0, 650): they stand guard
--              and go after the player when it comes within 400 m
-- The planes turn back at the edge of the valley (UserGameArea).
-- The buildings are marked on the HUD and are what the player's rockets
-- lock on to; the turrets and robots are not marked.
--
-- Success: the four buildings destroyed (turrets and robots need not be);
-- the level ends 5 s later and the career records the mission
-- (ExitToMenu(0)).
-- Failure: the player's plane destroyed; the level ends 5 s later.

-- The messages stand in the upper middle of the screen, over the valley's
-- pale sky and its haze: dark colours read there (4.5:1 and better against
-- the sky), where white and light ones faded into it.
navy = {20, 30, 70}
green = {0, 75, 20}
red = {130, 0, 0}

-- The level.
GameArea({-4000, -300, -4000}, {4000, 2000, 4000})
UserGameArea({-1000, 0, -1000}, {1000, 900, 1200})
Planet("data\\world\\ground.k7s")
-- The lake east of the base and the woods west of it and on the north-eastern hills.
LoadSce("data\\world\\valley.sce")
-- The sky box faces in their order: right, left, up, down, front, back.
for face, name in ipairs({"right", "left", "up", "down", "front", "back"}) do
  Skybox(face - 1, "data\\sky\\sky_" .. name .. ".psd")
end
SkyboxParams(3.2, {0, 0, 0}, {0, 0, 0})
-- Morning haze over the valley.
FogParams({214, 206, 196}, 1800, 4500)
Light({255, 226, 190}, 1.0, {60, 25, 0})
-- The sun, where the light comes from: its flare in the sky, 60 m from the
-- sky camera opposite the light's direction.
CreateBackVisual("data\\sky\\sun.k7s", {-47, 25, -27}, 1)
Ambient({180, 170, 160}, 0.4)
HUD("data\\hud\\hud.txt")
Music("data\\music\\mission.ogg", 0, -3)

-- The base.
function Place(class, set, positions)
  local ids = {}
  for i, position in ipairs(positions) do
    ids[i] = CreateObject(class, set, position, {180, 0, 0})
  end
  SetIFF(ids, -1)
  return ids
end

-- The base's radio mast east of the buildings.
CreateVisual("data\\objects\\mast.lws", {320, 0, 380}, 1)

buildings = Place("buil", "base", {{-120, 0, 420}, {60, 0, 380}, {-40, 0, 600}, {140, 0, 560}})
turrets = Place("buil", "turr", {{-220, 0, 500}, {240, 0, 460}, {40, 0, 760}, {-20, 0, 250}})
robots = Place("robo", "walk", {{-60, 0, 480}, {100, 0, 470}, {40, 0, 650}})
AddSpecialTarget(buildings, 1)
-- The guards are unmarked: the pilot's rockets lock on to the buildings only.
RemoveSpecialTarget(turrets, 0)
RemoveSpecialTarget(robots, 0)
won = AddTarget(0, buildings)

-- The shots' explosions, impacts and sounds load here, at the level's
-- start (the last object of a reserve loads its class's), not in the frame
-- of the first hit.
ReserveObjects("bullet", "lbul", 8)
ReserveObjects("plbu", "pbal", 4)
ReserveObjects("rckt", "hawk", 2)

-- The player, last: the enemies are in place when its first scan comes.
player = CreateObject("usrplane", "demo", {0, 250, -900}, {0, 0, 0})
SetIFF(player, 1)
CameraTarget(player)
CameraReset({0, 5, -32})
-- The camera swings 3 m aside in a turn and drops from 5 m above the plane
-- to 1 m below it in a dive, which keeps the plane under the compass.
FreeCam(1, 3, 6, 5)
lost = AddTarget(0, player)

-- An x below 0 centres a message on the screen, at any width of the screen.
Message("Ground base", {-1, 0.3}, navy, 4)
Message("Destroy the four marked buildings. Mind the turrets", {-1, 0.35}, navy, 6)
-- The briefing on the radio, the speaker's face in the HUD's corner while
-- the line lasts.
Talk(1, "data\\sounds\\talk_briefing.ogg", 3)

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

-- One group per building, to tell the pilot each time one falls.
hits = {}
for i = 1, 4 do
  hits[i] = AddTarget(0, buildings[i])
end
down = 0

while true do
  Wait(0.5)
  if Achived(lost) then
    Finish("Your plane is lost", red, "data\\music\\defeat.ogg", 1)
  elseif Achived(won) then
    Finish("The base is destroyed. Well done!", green, "data\\music\\victory.ogg", 0)
  else
    local count = 0
    for i = 1, 4 do
      if Achived(hits[i]) then
        count = count + 1
      end
    end
    if count > down then
      if down == 0 then
        -- The first hit wakes the base: a warning on the radio.
        Talk(1, "data\\sounds\\talk_warning.ogg", 2)
        Message("Warning: the guards are awake", {-1, 0.35}, red, 3)
      end
      down = count
      Message("Building destroyed: " .. (4 - down) .. " left", {-1, 0.3}, green, 3)
    end
  end
end
