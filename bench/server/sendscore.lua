-- wrk script: guest score reports that are always a new best, so every request is a durable write.
-- Each wrk thread owns 1000 guest names of its own and raises the score on every request.
local counter = 0
local next_id = 0
setup = function(thread)
  thread:set("thread_id", next_id)
  next_id = next_id + 1
end
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
request = function()
  counter = counter + 1
  local name = string.format("guest%06db1h1n1t1", (thread_id or 0) * 1000 + counter % 1000)
  local body = string.format("method=sendscore&game_id=1&username=%s&token=nomad&score=%d&os=6", name, counter)
  return wrk.format(nil, nil, nil, body)
end
