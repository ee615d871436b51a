-- First flight: fly through three marker rings, then come home.
--
-- The course is a straight line, so a pilot who opens the throttle and keeps
-- the stick centred passes every ring:
--   start     (0, 330, -2600), heading 0, pitch 0: flying along +z
--   ring 1    (0, 330, -1000)   over the valley's southern edge
--   ring 2    (0, 330,   900)   past the lake, over the valley floor
--   ring 3    (0, 330,  2900)   over the northern ridge
-- The rings face the course (they stand across the z axis). At the plane's
-- top speed of 160 m/s ring 3 is passed about 35 s after the start; the
-- mission then ends in success 5 s later. The hills under the course rise to
-- about 240 m, so the course clears them.
--
-- Failure: the plane is destroyed, or ring 3 is not passed within 180 s.
-- Success records the mission as completed in the career (ExitToMenu(0)).

ring_file = "data\\objects\\waypoint.lwo"
-- A diamond over each ring, seen from afar (a 3ds Max text export).
beacon_file = "data\\objects\\beacon.ase"
beacon_height = 45
rings = {
  {0, 330, -1000},
  {0, 330, 900},
  {0, 330, 2900},
}
-- A ring counts as passed within this distance of its centre (the ring
-- model is 60 m across at the scale used here).
pass_distance = 70
time_limit = 180

-- The messages stand in the upper middle of the screen, over the valley's
-- pale sky and its haze: dark colours read there (4.5:1 and better against
-- the sky), where white and light ones faded into it.
navy = {20, 30, 70}
green = {0, 75, 20}
red = {130, 0, 0}

-- The level.
GameArea({-4000, -300, -4000}, {4000, 2000, 4000})
Planet("data\\world\\ground.k7s")
-- The lake east of the base and the woods west of it and on the north-eastern hills.
LoadSce("data\\world\\valley.sce")
-- The sky box faces in their order: right, left, up, down, front, back.
for face, name in ipairs({"right", "left", "up", "down", "front", "back"}) do
  Skybox(face - 1, "data\\sky\\sky_" .. name .. ".dds")
end
SkyboxParams(3.2, {0, 0, 0}, {0, 0, 0})
FogParams({200, 214, 230}, 2500, 6000)
Light({255, 244, 225}, 1.0, {30, 50, 0})
-- The sun, where the light comes from: its flare in the sky, 60 m from the
-- sky camera opposite the light's direction.
CreateBackVisual("data\\sky\\sun.k7s", {-19, 46, -33}, 1)
Ambient({170, 185, 210}, 0.35)
HUD("data\\hud\\hud.txt")
Music("data\\music\\mission.ogg", 0, -3)

-- The player.
player = CreateObject("usrplane", "demo", {0, 330, -2600}, {0, 0, 0})
SetIFF(player, 1)
CameraTarget(player)
CameraReset({0, 5, -32})
-- The camera swings 3 m aside in a turn and drops from 5 m above the plane
-- to 1 m below it in a dive, which keeps the plane under the compass.
FreeCam(1, 3, 6, 5)
lost = AddTarget(0, player)

for i = 1, 3 do
  CreateVisual(ring_file, rings[i], 2)
  CreateVisual(beacon_file, {rings[i][1], rings[i][2] + beacon_height, rings[i][3]}, 1)
end

-- An x below 0 centres a message on the screen, at any width of the screen.
Message("First flight", {-1, 0.3}, navy, 4)
Message("Fly through the three marker rings ahead", {-1, 0.35}, navy, 6)

function Distance(a, b)
  local dx = a[1] - b[1]
  local dy = a[2] - b[2]
  local dz = a[3] - b[3]
  return math.sqrt(dx * dx + dy * dy + dz * dz)
end

function Fail(text)
  Message(text, {-1, 0.4}, red, 5)
  Music("data\\music\\defeat.ogg", -1, 0)
  Wait(4)
  -- Fade to black as the level ends.
  FadeScreen()
  Wait(1)
  ExitToMenu(1)
  Wait(10)
end

-- The course: each ring in turn, checked four times a second.
next_ring = 1
while next_ring <= 3 do
  Wait(0.25)
  if Achived(lost) then
    Fail("Your plane is lost")
  end
  local position = GetPosition(player)
  if Distance(position, rings[next_ring]) < pass_distance then
    if next_ring < 3 then
      Message("Ring " .. next_ring .. " of 3 passed", {-1, 0.3}, green, 3)
    end
    next_ring = next_ring + 1
  end
  -- The level clock is not visible to scripts: count the checks instead.
  time_limit = time_limit - 0.25
  if time_limit <= 0 then
    Fail("Too slow: the weather has turned")
  end
end

Message("All rings passed. Well flown!", {-1, 0.3}, green, 5)
Music("data\\music\\victory.ogg", -1, 0)
Wait(4)
FadeScreen()
Wait(1)
ExitToMenu(0)
Wait(10)
