-- wrk script: getscore for a random one of the PLAYERS seeded guests (names from gravanta-server-seed).
local players = tonumber(os.getenv("PLAYERS") or "10000")
math.randomseed(os.time())
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
request = function()
  local body = string.format("method=getscore&game_id=1&username=guest%06da0g0m0s0", math.random(0, players - 1))
  return wrk.format(nil, nil, nil, body)
end

-- PACE_MS: wait this long between requests on each connection (a paced load instead of flat out).
local pace = tonumber(os.getenv("PACE_MS") or "0")
if pace > 0 then
  delay = function() return pace end
end
