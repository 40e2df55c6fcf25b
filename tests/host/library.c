/* One of the host's libraries by name alone: its services live in the stand-in host's libmx. */
